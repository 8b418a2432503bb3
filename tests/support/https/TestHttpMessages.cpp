/*
 * Gives the request and reply structs their helpers: header lookups that ignore letter case, the
 * usual reason phrase of a status, and builders for text, redirect and static-content replies.
 * ContentReply turns one byte range from the Range header into a 206 slice or a 416, and sends the
 * whole content for any other form.
 */
#include "https/TestHttpMessages.h"

#include <strings.h>

#include <cstdlib>

namespace testsupport {

// Scans in the order sent and returns the first match, so of two X-Foo headers the first wins; an
// absent header and an empty value both give "", which HasHeader tells apart.
std::string TestHttpRequest::Header(const std::string& name) const
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    return std::string();
}

bool TestHttpRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

std::vector<std::string> TestHttpRequest::HeaderNames() const
{
    std::vector<std::string> names;
    for (const auto& h : headers) names.push_back(h.first);
    return names;
}

// Codes not listed, such as 201 or 429, get the generic phrase "Status".
std::string StatusPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

TestHttpReply TextReply(int status, const std::string& body, const std::string& contentType)
{
    TestHttpReply reply;
    reply.status = status;
    reply.body = body;
    if (!contentType.empty()) reply.Header("Content-Type", contentType);
    return reply;
}

TestHttpReply RedirectReply(int status, const std::string& location)
{
    TestHttpReply reply;
    reply.status = status;
    reply.Header("Location", location);
    return reply;
}

namespace {

// Accepts only a nonempty run of decimal digits, so signs, spaces and "0x" fail; strtoull
// saturates a number too large at ULLONG_MAX, which as a range start lies past any content and
// yields 416.
bool ParseNumber(const std::string& text, unsigned long long* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

TestHttpReply ContentReply(const TestHttpRequest& request, const std::string& content)
{
    const unsigned long long size = content.size();
    TestHttpReply reply;
    reply.Header("Accept-Ranges", "bytes");
    reply.Header("Content-Type", "application/octet-stream");
    std::string range = request.Header("Range");
    unsigned long long first = 0, last = 0;
    bool ranged = false;
    // Only a single range in bytes is parsed; "bytes=0-1,4-5" or another unit falls through to the
    // whole content with status 200.
    if (range.compare(0, 6, "bytes=") == 0 && range.find(',') == std::string::npos) {
        std::string rangeText = range.substr(6);
        size_t dash = rangeText.find('-');
        if (dash != std::string::npos) {
            std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
            unsigned long long x = 0, y = 0;
            // With size 10, "bytes=-3" gives first 7 and last 9; "bytes=-0", or any suffix on
            // empty content, sets first to size and ends in 416.
            if (a.empty() && ParseNumber(b, &y)) { // the last y bytes
                ranged = true;
                if (y == 0 || size == 0) {
                    first = size;
                } else {
                    first = y >= size ? 0 : size - y;
                    last = size - 1;
                }
            } else if (ParseNumber(a, &x) && (b.empty() || (ParseNumber(b, &y) && y >= x))) {
                ranged = true;
                first = x;
                last = b.empty() || y >= size ? size - 1 : y;
            }
        }
    }
    // A start at or past the end, such as "bytes=12-" on 10 bytes or "bytes=0-" on empty content,
    // is unsatisfiable.
    if (ranged && first >= size) {
        reply.status = 416;
        reply.Header("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    if (ranged) {
        reply.status = 206;
        reply.Header("Content-Range",
                     "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        reply.body = content.substr(first, last - first + 1);
    } else {
        reply.body = content;
    }
    return reply;
}

} // namespace testsupport
