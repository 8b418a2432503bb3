/*
 * Runs requests for a connection object on its one libcurl easy handle. The setters only store
 * values in members; DoRequest puts them all onto the handle for each request. It builds the
 * header list, adds auth, user agent, limits, redirects, progress, the shared transport's bounds
 * and the TLS and proxy options, then performs the transfer through CCurlTransport. It fills the
 * HttpResponse and lastRequest, logs failures, then frees the list and resets the handle, so the
 * next request starts from the stored settings alone. The static callbacks fill the response's
 * body and headers.
 */
#include "http/CHttpConnection.h"

#include <cctype>
#include <stdexcept>

#include "Logger.h"
#include "StringUtil.h"
#include "http/HttpDefaults.h"

namespace {

// Strips leading and trailing whitespace; an all-blank text gives "". The unsigned char cast keeps
// isspace defined for bytes above 127.
std::string TrimSpace(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

} // namespace

CHttpConnection::CHttpConnection(const std::string& baseUrl) : m_baseUrl(baseUrl)
{
    m_handle = curl_easy_init();
    if (!m_handle) throw std::runtime_error("Couldn't initialize curl handle");
}

CHttpConnection::~CHttpConnection()
{
    if (m_handle) curl_easy_cleanup(m_handle);
}

CURL* CHttpConnection::Handle() const
{
    if (!m_handle) throw std::runtime_error("Connection terminated");
    return m_handle;
}

void CHttpConnection::SetHeader(const std::string& name, const std::string& value)
{
    m_headers[name] = value;
}

void CHttpConnection::FollowRedirects(bool follow, int maxRedirects)
{
    m_followRedirects = follow;
    m_maxRedirects = maxRedirects;
}

void CHttpConnection::SetProgressFunction(curl_xferinfo_callback function, void* data)
{
    m_progressFunction = function;
    m_progressData = data;
}

void CHttpConnection::SetBasicAuth(const std::string& user, const std::string& password)
{
    m_basicAuthUser = user;
    m_basicAuthPassword = password;
}

void CHttpConnection::SetClientCertificate(const std::string& certPath, const std::string& certType,
                                           const std::string& keyPath, const std::string& keyPassword)
{
    m_certPath = certPath;
    m_certType = certType;
    m_keyPath = keyPath;
    m_keyPassword = keyPassword;
}

// The POST options set here are wiped by the reset at the end of DoRequest, so a later Execute on
// the same connection is a GET again.
HttpResponse CHttpConnection::Post(const std::string& url, const std::string& body)
{
    CURL* handle = Handle();
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return Execute(url);
}

HttpResponse CHttpConnection::Execute(const std::string& url)
{
    HttpResponse response;
    DoRequest(url, &response);
    return response;
}

void CHttpConnection::DoRequest(const std::string& url, HttpResponse* response)
{
    CURL* handle = Handle();
    // Clears every field, so a response object that is used again keeps nothing from its earlier
    // request.
    response->body.clear();
    response->code = 0;
    response->headers.clear();
    response->result = HttpResult();

    const std::string fullUrl = m_baseUrl + url;
    curl_easy_setopt(handle, CURLOPT_URL, fullUrl.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, m_writeCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, response);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CHttpConnection::HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, response);

    // The list is rebuilt for each request from m_headers. A failed append keeps the lines
    // gathered so far.
    curl_slist* headerList = nullptr;
    for (const auto& header : m_headers) {
        // "Name:" would make libcurl drop the header; "Name;" sends it with an empty value.
        const std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
        curl_slist* grown = curl_slist_append(headerList, line.c_str());
        if (grown) headerList = grown;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);

    std::string userPassword;
    if (!m_basicAuthUser.empty()) {
        userPassword = m_basicAuthUser + ":" + m_basicAuthPassword;
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(handle, CURLOPT_USERPWD, userPassword.c_str());
    }
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // A prefix "Tool/1" gives "Tool/1 " followed by the launcher's user agent; an empty prefix
    // adds no blank.
    std::string userAgent = m_userAgentPrefix.empty() ? std::string() : m_userAgentPrefix + " ";
    userAgent += kLauncherUserAgent;
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    // A limit of 0 sets no overall limit; only the transport's connect and low-speed bounds then
    // end a stuck request.
    if (m_timeout != 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    }
    if (m_followRedirects) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(m_maxRedirects));
    }
    if (m_noSignal) curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (m_progressFunction) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, m_progressFunction);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, m_progressData ? m_progressData : this);
    }
    // Answers slower than 30 bytes a second for 15 s are abandoned. answerInMemory caps the answer
    // at the shared maxAnswerBytes. Apply also sets the shared CA file, so the connection's own CA
    // file must come after it to take effect.
    CurlTransferBounds bounds;
    bounds.lowSpeedBytesPerSecond = 30;
    bounds.lowSpeedSeconds = 15;
    bounds.answerInMemory = true;
    m_transport.Apply(handle, fullUrl, bounds);
    if (!m_caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, m_caFile.c_str());
    if (!m_certPath.empty()) curl_easy_setopt(handle, CURLOPT_SSLCERT, m_certPath.c_str());
    if (!m_certType.empty()) curl_easy_setopt(handle, CURLOPT_SSLCERTTYPE, m_certType.c_str());
    if (!m_keyPath.empty()) curl_easy_setopt(handle, CURLOPT_SSLKEY, m_keyPath.c_str());
    if (!m_keyPassword.empty()) curl_easy_setopt(handle, CURLOPT_KEYPASSWD, m_keyPassword.c_str());
    if (!m_proxy.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, m_proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    if (!m_unixSocketPath.empty()) curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, m_unixSocketPath.c_str());

    // Blocks until done. A stop flag or the launcher's close ends it with
    // CURLE_ABORTED_BY_CALLBACK.
    CURLcode rc = m_transport.Perform(handle);
    lastRequest.curlCode = rc;
    if (rc != CURLE_OK) {
        // libcurl codes stay below 100 here, so they never collide with HTTP statuses; any code of
        // 100 or more becomes -1. The body then holds the code's text instead of an answer.
        response->code = rc >= 100 ? -1 : static_cast<int>(rc);
        response->body = curl_easy_strerror(rc);
        response->result = HttpResult::Transfer(rc);
    } else {
        long status = 0;
        // Only reached when the transfer succeeded. A 404 page gives code 404 and a Status result,
        // and LogFailure logs it with its size.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        response->code = static_cast<int>(status);
        response->result = HttpResult::Status(status);
    }
    // Copied before the reset, while the buffer still holds this request's detail.
    lastRequest.curlError = m_errorBuffer;
    LogFailure(fullUrl, *response);
    curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &lastRequest.totalTime);
    curl_easy_getinfo(handle, CURLINFO_NAMELOOKUP_TIME, &lastRequest.nameLookupTime);
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME, &lastRequest.connectTime);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME, &lastRequest.appConnectTime);
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME, &lastRequest.preTransferTime);
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME, &lastRequest.startTransferTime);
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_TIME, &lastRequest.redirectTime);
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    lastRequest.redirectCount = static_cast<int>(redirects);

    // The header list had to live through the transfer. The reset drops every option, including
    // POST, auth and the error buffer; lastRequest keeps this request's figures.
    curl_slist_free_all(headerList);
    curl_easy_reset(handle);
}

void CHttpConnection::LogFailure(const std::string& url, const HttpResponse& response) const
{
    const HttpResult& result = response.result;
    if (result.GetKind() == HttpResultKind::TransferCode) {
        // libcurl's own detail says more than its code's text: which address refused,
        // which certificate check failed.
        const std::string& own = lastRequest.curlError;
        // The detail is left out when it is empty or merely repeats the code's text, which already
        // sits in the body.
        std::string detail = own.empty() || own == response.body ? std::string() : ": " + own;
        LOG_ERROR(
            FormatString("request to %s failed: %s%s", UrlForLog(url).c_str(), result.Text().c_str(), detail.c_str()));
    } else if (result.Value() >= 400) {
        LOG_ERROR(FormatString("request to %s answered %s with %u bytes", UrlForLog(url).c_str(), result.Text().c_str(),
                               static_cast<unsigned>(response.body.size())));
    }
}

// Returning less than size * count makes libcurl end the transfer with a write error. With a limit
// of 1000, a body at 990 bytes refuses a 20-byte block whole.
size_t CHttpConnection::WriteCallback(char* data, size_t size, size_t count, void* response)
{
    std::string& body = static_cast<HttpResponse*>(response)->body;
    // A service's answer has a bound no real answer reaches.
    if (body.size() + size * count > CurlAnswerLimit()) return 0;
    body.append(data, size * count);
    return size * count;
}

// Called for every header line, including status lines and the closing blank line; a later line
// with the same name replaces the earlier one, across redirects too.
size_t CHttpConnection::HeaderCallback(char* data, size_t size, size_t count, void* response)
{
    std::string line(data, size * count);
    auto& headers = static_cast<HttpResponse*>(response)->headers;
    size_t colon = line.find(':');
    // A status line such as "HTTP/1.1 200 OK" becomes a key with the value "present"; the blank
    // end line trims to "" and is skipped.
    if (colon == std::string::npos) {
        std::string text = TrimSpace(line);
        if (!text.empty()) headers[text] = "present";
    } else {
        headers[TrimSpace(line.substr(0, colon))] = TrimSpace(line.substr(colon + 1));
    }
    return size * count;
}
