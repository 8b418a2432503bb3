#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/HttpResult.h"

// The answer of one request. code is the HTTP status when the transfer completed;
// for a failed transfer it is libcurl's result code (always below 100; -1 for a code
// of 100 or more) and body is libcurl's text for it. Callers take 200 as success.
// result says the same with its kind: the status, or the transfer code unshortened.
struct HttpResponse {
    int code = 0;
    std::string body;
    std::map<std::string, std::string> headers; // answer headers by name
    HttpResult result;
};

// Request headers as (name, value) pairs in the order they were added.
using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;
