#pragma once

#include <string>

// One file for the multi-file downloader: a plain value, copied into each task.
struct DownloadItem {
    std::string url;         // address of the file
    std::string backup_url;  // second address, used after failures
    std::string md5;         // expected MD5 in hex; empty for no check
    std::string target_path; // where the file is written (UTF-8)
    long long size = 0;      // expected size in bytes; feeds the progress total

    DownloadItem();
    // Copies every text and number of the source.
    DownloadItem(const DownloadItem& other);
    DownloadItem(DownloadItem&& other) noexcept;
    DownloadItem& operator=(const DownloadItem& other);
    DownloadItem& operator=(DownloadItem&& other) noexcept;
    ~DownloadItem();
};
