#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using TestHeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it; headers keep the order and letter case
// in which the client sent them.
struct TestHttpRequest {
    std::string method;
    std::string target;  // as sent, with the query
    std::string path;    // target without the query
    std::string version; // "HTTP/1.1"
    TestHeaderList headers;
    std::string body;

    // Value of the first header of that name (case-insensitive), or "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // Header names in the order they were sent.
    std::vector<std::string> HeaderNames() const;
};

// One scripted answer with its delivery behaviour.
struct TestHttpReply {
    static constexpr size_t kNever = static_cast<size_t>(-1);

    int status = 200;
    std::string reason;               // empty: the usual phrase of the status
    std::string version = "HTTP/1.1"; // "HTTP/1.0" also closes the connection after the answer
    TestHeaderList headers;           // sent in this order
    std::string body;                 // not sent for HEAD
    bool contentLength = true;        // add Content-Length of the body unless a header has one
    bool close = false;               // close the connection after this answer
    size_t bytesPerSecond = 0;        // pace the body; 0 = as fast as possible
    bool paceHead = false;            // pace the status line and headers too (a server that drips)
    size_t cutAfter = kNever;         // drop the connection after this many body bytes
    size_t stallAfter = kNever;       // after this many body bytes send nothing more until the server stops
    int delayMs = 0;                  // wait before the status line; -1 = until the server stops

    TestHttpReply& Header(const std::string& name, const std::string& value)
    {
        headers.emplace_back(name, value);
        return *this;
    }
};

// A plain answer with a body and, when given, a Content-Type.
TestHttpReply TextReply(int status, const std::string& body, const std::string& contentType = "text/plain");

// A redirect to location.
TestHttpReply RedirectReply(int status, const std::string& location);

// The answer of a static file server for content: HEAD and GET, one byte range
// ("bytes=a-b", "bytes=a-", "bytes=-n") as 206 with Content-Range, an unsatisfiable
// range as 416 with "Content-Range: bytes */size", other range forms as the whole file.
TestHttpReply ContentReply(const TestHttpRequest& request, const std::string& content);

// The usual reason phrase of a status code.
std::string StatusPhrase(int status);

} // namespace testsupport
