#pragma once
#include <string>

#include <curl/curl.h>

namespace DOWNLOADER {

// Applies the rules every request of the library follows: the server's
// certificate and host name are verified (against caPath when it is not
// empty, else the system's store), only http and https are spoken, and a
// request that starts on https is never redirected to anything but https.
// Returns the first option libcurl refused, or CURLE_OK.
CURLcode ApplyTransportRules(CURL* handle, const std::string& url, const std::string& caPath);

} // namespace DOWNLOADER
