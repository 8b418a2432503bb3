#pragma once

#include <string>

// The outcome of one DownloadItem, as its last attempt left it.
struct tagDownloadItemResult {
    std::string url;          // the address the last attempt started from
    long long total = 0;      // size of the last progress report, or the item's size
    long long downloaded = 0; // bytes downloaded; the item's size after a success
    int code = 0;             // 0, the downloader's result, or 10008 without a network
    std::string cause;        // after a failure: the first error line of the last attempt (address, code)
};
