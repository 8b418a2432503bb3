#include "DownloadTransport.h"

#include <strings.h>

namespace DOWNLOADER {

CURLcode ApplyTransportRules(CURL* handle, const std::string& url, const std::string& caPath)
{
    CURLcode code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    }
    if (code == CURLE_OK && !caPath.empty()) {
        code = curl_easy_setopt(handle, CURLOPT_CAINFO, caPath.c_str());
    }
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    }
    if (code == CURLE_OK) {
        // Whoever sits between us and the server could change what arrives over
        // plain http, so a secure start stays secure through every redirect.
        bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
        code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    return code;
}

} // namespace DOWNLOADER
