#pragma once
#include <future>
#include <memory>

namespace DOWNLOADER {

struct DownloadOptions;
class SliceManager;

// Calls the run's progress callback with the total and downloaded byte counts
// every 500 ms on a thread of its own, until the finished or outside stop
// event is set.
class ProgressHandler {
public:
    // Starts the thread when both the options and the manager are given.
    ProgressHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager);
    // Waits for the thread; set the finished event first.
    virtual ~ProgressHandler();
    ProgressHandler(const ProgressHandler&) = delete;
    ProgressHandler& operator=(const ProgressHandler&) = delete;

private:
    void Loop();

    std::future<void> m_future;
    DownloadOptions* m_options;
    std::shared_ptr<SliceManager> m_manager;
};

} // namespace DOWNLOADER
