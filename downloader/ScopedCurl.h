#pragma once
#include <curl/curl.h>

namespace DOWNLOADER {

// Owns one libcurl easy handle; the handle is cleaned up when the last shared
// owner lets it go.
class ScopedCurl {
public:
    // Makes a new easy handle; Get is null when libcurl could not make one.
    ScopedCurl() : m_handle(curl_easy_init()) {}
    ~ScopedCurl()
    {
        if (m_handle != nullptr) {
            curl_easy_cleanup(m_handle);
        }
    }
    ScopedCurl(const ScopedCurl&) = delete;
    ScopedCurl& operator=(const ScopedCurl&) = delete;

    // The handle, or null.
    CURL* Get() const { return m_handle; }

private:
    CURL* m_handle;
};

} // namespace DOWNLOADER
