#pragma once
#include <future>
#include <memory>

namespace DOWNLOADER {

struct DownloadOptions;
class SliceManager;

// Every 500 ms sums the slices' measured speeds into the options'
// currentDownloadSpeed and calls the speed callback when the sum changed;
// runs on a thread of its own until the finished or outside stop event is set.
class SpeedHandler {
public:
    // Starts the thread when both the options and the manager are given.
    SpeedHandler(DownloadOptions* options, std::shared_ptr<SliceManager> manager);
    // Waits for the thread; set the finished event first.
    virtual ~SpeedHandler();
    SpeedHandler(const SpeedHandler&) = delete;
    SpeedHandler& operator=(const SpeedHandler&) = delete;

private:
    void Loop();

    std::future<void> m_future;
    long long m_lastSpeed = 0;
    DownloadOptions* m_options;
    std::shared_ptr<SliceManager> m_manager;
};

} // namespace DOWNLOADER
