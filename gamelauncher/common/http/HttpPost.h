#pragma once

#include <atomic>
#include <string>

#include "http/HttpResponse.h"

// POSTs body to url with contentType and the headers (a later pair replaces an earlier
// one of the same name; contentType replaces any Content-Type of the list) and an
// overall limit of timeoutSeconds; stop, when given, ends the transfer once it is set
// (CURLE_ABORTED_BY_CALLBACK). Headers go out in ascending order of name. Throws
// std::runtime_error only when no transfer handle can be made. Any thread.
HttpResponse HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                      HttpHeaderList headers, int timeoutSeconds, const std::atomic<bool>* stop = nullptr);

// Headers of an event-log post; signature is the Base64 SHA-256 of the posted body.
HttpHeaderList MakeEventLogHeaders(std::wstring signature);

// Headers of a form post of contentLength bytes.
HttpHeaderList MakeFormPostHeaders(int contentLength);

// Headers of a form post with the two device identifiers.
HttpHeaderList MakeFormPostHeadersWithUdid(int contentLength, std::string udid, std::string udid2);
