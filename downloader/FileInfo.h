#pragma once
#include <string>

namespace DOWNLOADER {

// What the file-information request learned of the remote file; one record
// serves every attempt of a run.
struct FileInfo {
    bool acceptRanges = true;
    long long fileSize = -1;
    std::string contentMd5;
    std::string redirectUrl;
};

} // namespace DOWNLOADER
