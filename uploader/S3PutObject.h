#pragma once

#include "BucketConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Outcome of one PutObject request.
struct S3PutResult {
    bool ok = false;
    long httpCode = 0;   // 0 when no answer came
    std::string etag;    // the answer's ETag on success
    std::string message; // the error's message on failure, on one line
};

// Fills buffer with up to size bytes of the body; returns the count, 0 at
// the end, or S3BodyReadError.
using S3BodyReader = std::function<size_t(char* buffer, size_t size)>;
constexpr size_t S3BodyReadError = static_cast<size_t>(-1);

// The request URL of key in config's bucket: bucket-in-host addressing, or
// the bucket as first path segment when the endpoint is an IP address. An
// endpoint without scheme is reached over HTTPS; an empty one is the AWS
// endpoint of the region.
std::string S3ObjectUrl(const BucketConfig& config, const std::string& key);

// Percent-encodes an object key as AWS signing expects: everything but
// A-Z a-z 0-9 - _ . ~ and '/'.
std::string S3EncodeKey(const std::string& key);

// The bounds of an upload, the launcher's own figures (the uploader does not link the
// launcher's transport, so it keeps them here): a connection that is not set up (TLS
// included) within connectTimeoutSeconds ends, and so does a transfer that moves less
// than lowSpeedBytesPerSecond for lowSpeedSeconds (also while it waits for the answer).
// A real line, however slow, moves more than 16 bytes in any second.
struct S3TransferBounds {
    long connectTimeoutSeconds = 15;
    long lowSpeedBytesPerSecond = 16;
    long lowSpeedSeconds = 30;
};

// Sends one PutObject of size bytes read from body, signed with SigV4 under
// the configuration's keys (unsigned payload), content type
// "binary/octet-stream", within bounds. Nothing is retried. Certificates are
// verified. A failed transfer's message names libcurl's code, its text and the
// request's address.
S3PutResult S3PutObject(const BucketConfig& config, const std::string& key, uint64_t size, const S3BodyReader& body,
                        const S3TransferBounds& bounds = S3TransferBounds());
