#pragma once

#include <curl/curl.h>

#include <map>
#include <string>

#include "http/CurlTransport.h"
#include "http/HttpResponse.h"

// A small REST-style connection on one libcurl easy handle: settings and headers stay
// between requests, the handle is reset after each one. Throws std::runtime_error
// "Couldn't initialize curl handle" when no handle can be made and "Connection
// terminated" when a step finds none. One thread at a time.
class CHttpConnection {
public:
    // Timings and outcome of the last request.
    struct RequestInfo {
        double totalTime = 0;
        double nameLookupTime = 0;
        double connectTime = 0;
        double appConnectTime = 0;
        double preTransferTime = 0;
        double startTransferTime = 0;
        double redirectTime = 0;
        int redirectCount = 0;
        int curlCode = 0;
        std::string curlError;
    };

    explicit CHttpConnection(const std::string& baseUrl);
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // POSTs body (which must live until the call returns) to base URL + url.
    HttpResponse Post(const std::string& url, const std::string& body);
    // Runs the request set up so far on base URL + url.
    HttpResponse Execute(const std::string& url);

    // Sets a request header; a later value for the same name replaces the earlier one.
    void SetHeader(const std::string& name, const std::string& value);
    const std::map<std::string, std::string>& GetHeaders() const { return m_headers; }
    // Overall time limit in seconds; 0 for none.
    void SetTimeout(int seconds) { m_timeout = seconds; }
    // Follows redirects, at most maxRedirects of them (-1: libcurl's limit).
    void FollowRedirects(bool follow, int maxRedirects = -1);
    void SetNoSignal(bool noSignal) { m_noSignal = noSignal; }
    // A flag (may be null) that ends a request under way once set; kept for later ones.
    void SetStopFlag(const std::atomic<bool>* stop) { m_transport.SetStopFlag(stop); }
    // A libcurl transfer-progress function; data defaults to the connection.
    void SetProgressFunction(curl_xferinfo_callback function, void* data = nullptr);
    void SetBasicAuth(const std::string& user, const std::string& password);
    // Put in front of the launcher's user agent, followed by one blank.
    void SetUserAgentPrefix(const std::string& prefix) { m_userAgentPrefix = prefix; }
    // A PEM file of CAs to trust for this connection instead of the shared source.
    void SetCaFile(const std::string& path) { m_caFile = path; }
    void SetClientCertificate(const std::string& certPath, const std::string& certType, const std::string& keyPath,
                              const std::string& keyPassword);
    // An HTTP proxy, tunnelled through with CONNECT.
    void SetProxy(const std::string& proxy) { m_proxy = proxy; }
    void SetUnixSocketPath(const std::string& path) { m_unixSocketPath = path; }

    RequestInfo lastRequest;

    // libcurl callbacks; data is the HttpResponse being filled.
    static size_t WriteCallback(char* data, size_t size, size_t count, void* response);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* response);

private:
    void DoRequest(const std::string& url, HttpResponse* response);
    // Logs a failed transfer with libcurl's detail, and an answer of 400 or more.
    void LogFailure(const std::string& url, const HttpResponse& response) const;
    CURL* Handle() const;

    CURL* m_handle = nullptr;
    std::string m_baseUrl;
    std::map<std::string, std::string> m_headers;
    int m_timeout = 0;
    bool m_followRedirects = false;
    int m_maxRedirects = -1;
    bool m_noSignal = false;
    curl_xferinfo_callback m_progressFunction = nullptr;
    void* m_progressData = nullptr;
    std::string m_basicAuthUser;
    std::string m_basicAuthPassword;
    std::string m_userAgentPrefix;
    std::string m_caFile;
    std::string m_certPath;
    std::string m_certType;
    std::string m_keyPath;
    std::string m_keyPassword;
    std::string m_proxy;
    std::string m_unixSocketPath;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    curl_write_callback m_writeCallback = &CHttpConnection::WriteCallback;
    CCurlTransport m_transport;
};
