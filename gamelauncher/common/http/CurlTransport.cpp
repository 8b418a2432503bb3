#include "http/CurlTransport.h"

#include <openssl/crypto.h>

#include <strings.h>

#include <mutex>

namespace {

std::mutex g_lock;
CurlTransportSettings g_settings;

} // namespace

void SetCurlTransportSettings(const CurlTransportSettings& settings)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_settings = settings;
}

CurlTransportSettings GetCurlTransportSettings()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_settings;
}

bool CCurlTransport::Verbose()
{
    return GetCurlTransportSettings().verbose;
}

CCurlTransport::~CCurlTransport()
{
    curl_slist_free_all(m_connectTo);
}

CURLcode ApplyCurlTransportRules(CURL* handle, const std::string& url, const std::string& caFile)
{
    // Every rule is applied even when one is refused, so that no refusal lifts the rest.
    CURLcode first = CURLE_OK;
    auto set = [&first](CURLcode code) {
        if (first == CURLE_OK) first = code;
    };
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(handle, CURLOPT_DOH_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(handle, CURLOPT_DOH_SSL_VERIFYPEER, 1L));
    if (!caFile.empty()) set(curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str()));
    set(curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Whoever sits between us and the server could change what arrives over plain http,
    // so a secure start stays secure through every redirect.
    bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
    set(curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https"));
    return first;
}

void CCurlTransport::Apply(CURL* handle, const std::string& url)
{
    if (!handle) return;
    CurlTransportSettings settings = GetCurlTransportSettings();
    ApplyCurlTransportRules(handle, url, settings.caFile);
    curl_slist_free_all(m_connectTo);
    m_connectTo = nullptr;
    for (const std::string& entry : settings.connectTo) {
        curl_slist* grown = curl_slist_append(m_connectTo, entry.c_str());
        if (grown) m_connectTo = grown;
    }
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, m_connectTo);
}

void CCurlTransport::Detach(CURL* handle)
{
    if (handle) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
}

void ReleaseThreadTlsState()
{
    OPENSSL_thread_stop();
}
