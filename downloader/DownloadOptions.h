#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Downloader.h"

namespace DOWNLOADER {

class EntryHandler;

// The private record of a Downloader. Its run, slice manager and reporting
// threads keep a plain pointer to it and read the options without a lock;
// the fields that change during a run are atomic.
struct DownloadOptions {
    bool redirectedUrlCheckEnabled = true;
    bool contentMd5Enabled = false;
    int threadNum = 1;
    int diskCacheSize = 20971520;
    std::atomic<int> maxDownloadSpeed{-1};
    std::atomic<int> currentDownloadSpeed{0};
    int tmpFileExpiredTime = -1;
    int fetchFileInfoRetryTimes = 1;
    int networkConnectionTimeout = 3000;
    SlicePolicy slicePolicy = Auto;
    long long slicePolicyValue = 0;
    HashVerifyPolicy hashVerifyPolicy = AlwaysVerify;
    HashType hashType = HashMd5;
    std::string hash;
    ResultFunctor resultFunctor;
    ProgressFunctor progressFunctor;
    SpeedFunctor speedFunctor;
    OutputFunctor verboseOutput;
    OutputFunctor errorOutput;
    Event finishedEvent{true};
    Event* stopEvent = nullptr;
    std::string url;
    std::string targetFilePath;
    std::string caPath;
    std::vector<std::string> dohUrlList;
    std::string currentDohUrl;
    // Guards entryHandler, which the caller's threads swap and read.
    std::mutex runMutex;
    std::shared_ptr<EntryHandler> entryHandler;
};

} // namespace DOWNLOADER
