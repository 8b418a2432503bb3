#pragma once

#include <string>

// What kind of code a result of the HTTP layer holds.
enum class HttpResultKind {
    None,         // nothing failed (or nothing was tried yet)
    HttpStatus,   // the status of a server's answer
    TransferCode, // a libcurl result (CURLcode)
    SystemError,  // a Windows error code (GetLastError) of a local file operation
    EngineCode,   // a result of the download engine (DOWNLOADER::Result)
};

// One result code together with its kind, so that an HTTP status of 23 and libcurl's
// write error 23 cannot be taken for each other, and a text that names it for logs and
// messages. A plain value; any thread.
class HttpResult {
public:
    HttpResult() = default;
    static HttpResult Status(long status);
    static HttpResult Transfer(int code);
    static HttpResult System(unsigned long error);
    // An engine code with the engine's own text for it (DOWNLOADER::GetResultString),
    // which this layer cannot look up itself.
    static HttpResult Engine(int code, std::string text);

    HttpResultKind GetKind() const { return m_kind; }
    int Value() const { return m_value; }
    bool IsStatus(long status) const { return m_kind == HttpResultKind::HttpStatus && m_value == status; }
    bool IsTransfer(int code) const { return m_kind == HttpResultKind::TransferCode && m_value == code; }
    bool IsSystem(unsigned long error) const;
    bool IsEngine(int code) const { return m_kind == HttpResultKind::EngineCode && m_value == code; }

    // True for no failure: kind None, a status of 200 to 299, or a code of 0.
    bool IsOk() const;
    // The transfer was ended by its owner's stop check (libcurl's 42): a pause or a cancel.
    bool IsPaused() const;
    // The local disk refused the data: libcurl's write error (23) or disk full (70), or
    // the system's disk-full errors.
    bool IsDiskFull() const;

    // "none", "HTTP status", "transfer code", "system error" or "engine code".
    const char* KindName() const;
    // The kind, the value and what it means, as "transfer code 7 (Couldn't connect to
    // server)" or "HTTP status 404 (Not Found)"; "no error" for kind None.
    std::string Text() const;

    bool operator==(const HttpResult& other) const { return m_kind == other.m_kind && m_value == other.m_value; }
    bool operator!=(const HttpResult& other) const { return !(*this == other); }

private:
    HttpResult(HttpResultKind kind, int value) : m_kind(kind), m_value(value) {}

    HttpResultKind m_kind = HttpResultKind::None;
    int m_value = 0;
    std::string m_engineText;
};

// The url as failure lines show it: without the user name and password that a URL may
// carry before its host, which must never reach a log.
std::string UrlForLog(const std::string& url);
