#include "http/CurlTransport.h"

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

void CCurlTransport::Apply(CURL* handle, const std::string& url)
{
    if (!handle) return;
    CurlTransportSettings settings = GetCurlTransportSettings();
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_slist_free_all(m_connectTo);
    m_connectTo = nullptr;
    for (const std::string& entry : settings.connectTo) {
        curl_slist* grown = curl_slist_append(m_connectTo, entry.c_str());
        if (grown) m_connectTo = grown;
    }
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, m_connectTo);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A download that starts on https must not be redirected to plain http, where
    // anyone on the way could change what arrives.
    bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

void CCurlTransport::Detach(CURL* handle)
{
    if (handle) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
}
