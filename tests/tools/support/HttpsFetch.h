#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

// One request of a test to the demo services, with libcurl verifying the peer and
// its name as every client of theirs must.
struct HttpsAnswer {
    CURLcode transfer = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
};

// GET url, or POST body when post is set; caFile is the bundle to trust ("" for the
// system's); headers are "Name: value" lines.
HttpsAnswer HttpsFetch(const std::string& url, const std::string& caFile, const std::string* post = nullptr,
                       const std::vector<std::string>& headers = {});
