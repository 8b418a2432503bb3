#include "EntryHandler.h"

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "ProgressHandler.h"
#include "SliceManager.h"
#include "SpeedHandler.h"

namespace DOWNLOADER {

EntryHandler::~EntryHandler() {
    if (runFuture_.valid()) {
        runFuture_.wait();
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
}

std::shared_future<Result> EntryHandler::Launch(DownloadOptions* options) {
    options_ = options;
    // The run's flags are set before its thread starts, so that a stop or a
    // second start made right after this call already sees an active run.
    options_->finishedEvent.unset();
    pauseFlag = false;
    stopFlag = false;
    state = Downloading;
    runFuture_ = std::async(std::launch::async, [this] { return Run(); }).share();
    return runFuture_;
}

Result EntryHandler::Run() {
    Result result = UNKNOWN_ERROR;
    // Nothing may leave the run's thread as an exception: the caller waits on
    // the future and the result callback.
    try {
        result = options_->slicePolicy == NoSlice ? DownloadWhole() : DownloadSliced();
    } catch (const std::exception& e) {
        FormatLog(options_->errorOutput, "[downloader] Run failed with exception: %s.", e.what());
    } catch (...) {
        FormatLog(options_->errorOutput, "[downloader] Run failed with exception: %s.", "");
    }
    state = Stopped;
    options_->finishedEvent.set();
    speedHandler_.reset();
    progressHandler_.reset();
    SetSliceManager(nullptr);
    if (options_->resultFunctor) {
        options_->resultFunctor(result);
    }
    return result;
}

std::shared_ptr<SliceManager> EntryHandler::CurrentSliceManager() {
    std::lock_guard<std::mutex> lock(managerMutex_);
    return sliceManager_;
}

void EntryHandler::SetSliceManager(std::shared_ptr<SliceManager> manager) {
    std::shared_ptr<SliceManager> old;
    {
        std::lock_guard<std::mutex> lock(managerMutex_);
        old.swap(sliceManager_);
        sliceManager_ = std::move(manager);
    }
}

void EntryHandler::RequestStop() {
    stopFlag = true;
}

// The transfer phases are not built yet: a run ends at once without touching
// the network or the target.
Result EntryHandler::DownloadSliced() {
    state = Stopped;
    return UNKNOWN_ERROR;
}

Result EntryHandler::DownloadWhole() {
    state = Stopped;
    return UNKNOWN_ERROR;
}

}  // namespace DOWNLOADER
