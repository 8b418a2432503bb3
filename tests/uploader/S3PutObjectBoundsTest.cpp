// The upload's bounds against a store that accepts and never answers and one that drips
// its answer a byte a second: each upload ends within its bound with a message that
// names the cause and the address. The bounds are shortened here; the uploader's own
// figures are the launcher's (S3TransferBounds).
#include "S3PutObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "https/CTestHttpServer.h"
#include "tcp/CTcpListener.h"

namespace {

using Clock = std::chrono::steady_clock;

// Connect within 1 s; abort after 1 s below 16 bytes a second, which libcurl measures
// once a second, so up to a second later.
constexpr long kBoundSeconds = 1;
constexpr double kSpeedCheckSeconds = 1;
// libcurl's speed is the mean over the last 5 s: the body it sent keeps that mean above
// the limit for up to 5 s after it went out, and the low-speed time starts only then.
constexpr double kSpeedWindowSeconds = 5;

BucketConfig Store(const std::string& endpoint)
{
    BucketConfig config;
    config.endpoint = endpoint;
    config.accessKeyId = "AKIDTEST";
    config.secretAccessKey = "secret";
    config.bucket = "crash-dumps";
    config.region = "cn-north-1";
    return config;
}

S3BodyReader Body(const std::string& bytes)
{
    auto offset = std::make_shared<size_t>(0);
    return [bytes, offset](char* buffer, size_t room) {
        const size_t n = std::min(room, bytes.size() - *offset);
        memcpy(buffer, bytes.data() + *offset, n);
        *offset += n;
        return n;
    };
}

struct BoundRow {
    const char* store;
    std::string endpoint;
    double boundSeconds; // what ends it: the connect time-out, or the low-speed abort
};

} // namespace

TEST(S3PutObjectBounds, UploadToAStalledOrDrippingStoreEndsWithinItsBoundNamingCauseAndAddress)
{
    testsupport::CTcpListener stalled(true);
    stalled.Start();
    testsupport::CTestHttpServer::Options plain;
    plain.tls = false;
    testsupport::CTestHttpServer drip(plain);
    drip.SetFallback([](const testsupport::TestHttpRequest&) {
        testsupport::TestHttpReply reply = testsupport::TextReply(200, "<ok/>", "application/xml");
        reply.bytesPerSecond = 1;
        reply.paceHead = true;
        return reply;
    });
    drip.Start();
    const BoundRow rows[] = {
        // No TLS handshake ever completes: the connect time-out.
        {"stalled, over https", stalled.Url("https", ""), kBoundSeconds},
        // Connected, the request sent, no answer: the low-speed abort.
        {"stalled, over http", stalled.Url("http", ""), kBoundSeconds + kSpeedCheckSeconds},
        // The store reads the body, then drips its answer.
        {"dripping, over http", drip.Url(""), kSpeedWindowSeconds + kBoundSeconds + kSpeedCheckSeconds},
    };
    S3TransferBounds bounds;
    bounds.connectTimeoutSeconds = kBoundSeconds;
    bounds.lowSpeedSeconds = kBoundSeconds;
    for (const BoundRow& row : rows) {
        SCOPED_TRACE(row.store);
        const std::string dump(4096, 'd');
        const auto start = Clock::now();
        const S3PutResult result = S3PutObject(Store(row.endpoint), "dumps/a.dmp", dump.size(), Body(dump), bounds);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LE(seconds, row.boundSeconds + 1.0);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(0, result.httpCode);
        EXPECT_EQ(0u, result.message.rfind("curlCode: 28, ", 0)) << result.message;
        EXPECT_NE(std::string::npos, result.message.find("(PUT " + row.endpoint + "/crash-dumps/dumps/a.dmp)"))
            << result.message;
    }
}
