#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "DownloaderTypes.h"

namespace DOWNLOADER {

struct DownloadOptions;
class SliceManager;
class ProgressHandler;
class SpeedHandler;

// The record of one run of a Downloader: made by an accepted start, it runs
// on a thread of its own and lives until the next accepted start or the
// Downloader's end.
class EntryHandler {
public:
    EntryHandler() = default;
    // Waits until the run has returned, then frees its handles.
    virtual ~EntryHandler();
    EntryHandler(const EntryHandler&) = delete;
    EntryHandler& operator=(const EntryHandler&) = delete;

    // Starts the run on its own thread; the future yields its result.
    std::shared_future<Result> Launch(DownloadOptions* options);
    // The body of the run; the result callback gets the result before it returns.
    Result Run();

    // The slice manager of the transfer phase, or null; any thread may ask.
    std::shared_ptr<SliceManager> CurrentSliceManager();
    // Asks the run to end: sets the stop flag.
    void RequestStop();

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> pauseFlag{false};
    std::atomic<bool> pauseArgument{false};
    std::atomic<int> state{Stopped};

private:
    // Slice policies 0 to 2: file information, plan, sliced transfer.
    Result DownloadSliced();
    // Slice policy 3: one open-ended transfer without the file information.
    Result DownloadWhole();
    void SetSliceManager(std::shared_ptr<SliceManager> manager);

    std::shared_future<Result> runFuture_;
    DownloadOptions* options_ = nullptr;
    std::mutex managerMutex_;
    std::shared_ptr<SliceManager> sliceManager_;
    std::shared_ptr<ProgressHandler> progressHandler_;
    std::shared_ptr<SpeedHandler> speedHandler_;
    CURLM* multi_ = nullptr;
};

}  // namespace DOWNLOADER
