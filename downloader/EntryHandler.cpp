#include "EntryHandler.h"

#include "DownloadFileUtil.h"
#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "ProgressHandler.h"
#include "ScopedCurl.h"
#include "Slice.h"
#include "SliceManager.h"
#include "SpeedHandler.h"

namespace DOWNLOADER {

EntryHandler::~EntryHandler()
{
    if (runFuture_.valid()) {
        runFuture_.wait();
    }
    CleanupMulti();
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (fileInfoMulti_ != nullptr) {
        curl_multi_cleanup(fileInfoMulti_);
        fileInfoMulti_ = nullptr;
    }
}

std::shared_future<Result> EntryHandler::Launch(DownloadOptions* options)
{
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

Result EntryHandler::Run()
{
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
        try {
            options_->resultFunctor(result);
        } catch (...) {
            FormatLog(options_->errorOutput, "[downloader] Result callback failed.");
        }
    }
    return result;
}

std::shared_ptr<SliceManager> EntryHandler::CurrentSliceManager()
{
    std::lock_guard<std::mutex> lock(managerMutex_);
    return sliceManager_;
}

void EntryHandler::SetSliceManager(std::shared_ptr<SliceManager> manager)
{
    std::shared_ptr<SliceManager> old;
    {
        std::lock_guard<std::mutex> lock(managerMutex_);
        old.swap(sliceManager_);
        sliceManager_ = std::move(manager);
    }
}

void EntryHandler::RequestStop()
{
    stopFlag = true;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    abortFileInfo_ = true;
    if (fileInfoMulti_ != nullptr) {
        curl_multi_wakeup(fileInfoMulti_);
    }
    if (multi_ != nullptr) {
        curl_multi_wakeup(multi_);
    }
}

void EntryHandler::Wake()
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (multi_ != nullptr) {
        curl_multi_wakeup(multi_);
    }
}

bool EntryHandler::CreateMulti()
{
    CURLM* multi = curl_multi_init();
    std::lock_guard<std::mutex> lock(wakeMutex_);
    multi_ = multi;
    return multi_ != nullptr;
}

void EntryHandler::CleanupMulti()
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
}

CURLMcode EntryHandler::WaitTransfers(int timeoutMs)
{
    // curl_multi_poll rather than curl_multi_wait: a stop or a resume from
    // another thread wakes it at once.
    return curl_multi_poll(multi_, nullptr, 0, timeoutMs, nullptr);
}

bool EntryHandler::StopSeen() const
{
    return options_->finishedEvent.isSetted() || (options_->stopEvent != nullptr && options_->stopEvent->isSetted());
}

void EntryHandler::StartReporting(const std::shared_ptr<SliceManager>& manager)
{
    if (options_->progressFunctor) {
        progressHandler_ = std::make_shared<ProgressHandler>(options_, manager);
    }
    if (options_->speedFunctor) {
        speedHandler_ = std::make_shared<SpeedHandler>(options_, manager);
    }
}

Result EntryHandler::DownloadSliced()
{
    FileInfo info;
    Result fetched = FetchWithRetries(info);
    if (fetched != SUCCESSED) {
        state = Stopped;
        return fetched;
    }
    if (info.fileSize == 0) {
        FormatLog(options_->errorOutput, "[downloader] File size is 0.");
        bool created = CreateFixedSizeFile(options_->targetFilePath, 0, nullptr);
        state = Stopped;
        return created ? SUCCESSED : CREATE_TARGET_FILE_FAILED;
    }
    if (stopFlag) {
        FormatLog(options_->errorOutput, "[downloader] user stop is setted.");
        state = Stopped;
        return CANCELED;
    }
    FormatLog(options_->verboseOutput, "[downloader] URL: %s.", options_->url.c_str());
    FormatLog(options_->verboseOutput, "[downloader] Content MD5: %s.", info.contentMd5.c_str());
    FormatLog(options_->verboseOutput, "[downloader] Redirect URL: %s.", info.redirectUrl.c_str());
    FormatLog(options_->verboseOutput, "[downloader] Thread number: %d.", options_->threadNum);
    FormatLog(options_->verboseOutput, "[downloader] Disk Cache Size: %ld.",
              static_cast<long>(options_->diskCacheSize));
    FormatLog(options_->verboseOutput, "[downloader] Target file path: %s.", options_->targetFilePath.c_str());

    std::shared_ptr<SliceManager> manager = std::make_shared<SliceManager>(options_, info.redirectUrl);
    bool resumed = manager->LoadIndex(info.fileSize, info.contentMd5) == SUCCESSED;
    if (!resumed) {
        manager->SetFileSize(info.fileSize);
        manager->SetContentMd5(info.contentMd5);
        Result created = manager->CreateTmpFile(info.acceptRanges);
        if (created != SUCCESSED) {
            state = Stopped;
            return created;
        }
    }
    SetSliceManager(manager);

    // Only a file of known size can be found complete before the transfer: of
    // one whose size is unknown nothing says that the saved bytes are all.
    if (manager->FileSize() > 0) {
        Result checked = manager->Verify(true);
        if (checked == SUCCESSED) {
            FormatLog(options_->errorOutput, "[downloader] All of slices been downloaded.");
            Result finished = manager->Finish(false);
            SetSliceManager(nullptr);
            state = Stopped;
            return finished;
        }
        bool allSaved = !manager->Slices().empty();
        for (const std::shared_ptr<Slice>& slice : manager->Slices()) {
            allSaved = allSaved && slice->IsCompleted();
        }
        if (resumed && allSaved && checked == HASH_VERIFY_NOT_PASS) {
            // Every byte is there but the file is wrong: resuming would find
            // nothing to fetch and fail the same way for ever.
            FormatLog(options_->errorOutput, "[downloader] Saved file failed its check, starting afresh.");
            Result created = manager->CreateTmpFile(info.acceptRanges);
            if (created != SUCCESSED) {
                SetSliceManager(nullptr);
                state = Stopped;
                return created;
            }
        }
    }
    return TransferSliced(manager);
}

Result EntryHandler::DownloadWhole()
{
    FormatLog(options_->verboseOutput, "[downloader] URL: %s.", options_->url.c_str());
    FormatLog(options_->verboseOutput, "[downloader] Disk Cache Size: %ld.",
              static_cast<long>(options_->diskCacheSize));
    FormatLog(options_->verboseOutput, "[downloader] Target file path: %s.", options_->targetFilePath.c_str());
    std::shared_ptr<SliceManager> manager = std::make_shared<SliceManager>(options_, "");
    if (!CreateMulti()) {
        FormatLog(options_->errorOutput, "[downloader] curl_multi_init failed.");
        state = Stopped;
        return INIT_CURL_MULTI_FAILED;
    }
    FormatLog(options_->verboseOutput, "[downloader] Disk cache per slice: %ld.",
              static_cast<long>(options_->diskCacheSize));
    FormatLog(options_->verboseOutput, "[downloader] Max speed per slice: %ld.",
              static_cast<long>(options_->maxDownloadSpeed.load()));
    Result created = manager->CreateTmpFile(false);
    if (created != SUCCESSED) {
        state = Stopped;
        return created;
    }
    SetSliceManager(manager);
    return TransferWhole(manager);
}

} // namespace DOWNLOADER
