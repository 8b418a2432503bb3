/*
 * Drives one run of a Downloader on its own thread. Launch resets the run's flags and starts Run,
 * which chooses a whole-file or sliced transfer. When that returns, Run marks the run Stopped,
 * sets finishedEvent, drops the reporters and the slice manager, and then calls the result
 * callback. Other threads reach the run through RequestStop and Wake, which nudge the libcurl
 * multi handles under m_wakeMutex, and through CurrentSliceManager, which m_managerMutex guards.
 * The sliced path fetches file information, resumes from the index or creates the temporary file,
 * and checks for an already complete file before transferring.
 */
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
    // Waiting for the run's thread first means the multi handles are freed only after that thread
    // stops using them.
    if (m_runFuture.valid()) {
        m_runFuture.wait();
    }
    CleanupMulti();
    // Held while freeing m_fileInfoMulti, so a concurrent RequestStop cannot wake a handle that is
    // being cleaned up.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_fileInfoMulti != nullptr) {
        curl_multi_cleanup(m_fileInfoMulti);
        m_fileInfoMulti = nullptr;
    }
}

std::shared_future<Result> EntryHandler::Launch(DownloadOptions* options)
{
    m_options = options;
    // The run's flags are set before its thread starts, so that a stop or a
    // second start made right after this call already sees an active run.
    m_options->finishedEvent.unset();
    pauseFlag = false;
    stopFlag = false;
    state = Downloading;
    // The thread captures this; the destructor's wait keeps the object alive until Run returns.
    m_runFuture = std::async(std::launch::async, [this] { return Run(); }).share();
    return m_runFuture;
}

Result EntryHandler::Run()
{
    Result result = UNKNOWN_ERROR;
    // Nothing may leave the run's thread as an exception: the caller waits on
    // the future and the result callback.
    try {
        result = m_options->slicePolicy == NoSlice ? DownloadWhole() : DownloadSliced();
    } catch (const std::exception& e) {
        FormatLog(m_options->errorOutput, "[downloader] Run failed with exception: %s.", e.what());
    } catch (...) {
        FormatLog(m_options->errorOutput, "[downloader] Run failed with exception: %s.", "");
    }
    // Marked stopped before the result callback, so by then state() reports Stopped and IsActive
    // lets a new start through.
    state = Stopped;
    m_options->finishedEvent.set();
    m_speedHandler.reset();
    m_progressHandler.reset();
    // The manager is dropped before the callback; from then on originFileSize returns -1.
    SetSliceManager(nullptr);
    if (m_options->resultFunctor) {
        try {
            // If the callback throws, the failure is logged and the result is still returned
            // through the future.
            m_options->resultFunctor(result);
        } catch (...) {
            FormatLog(m_options->errorOutput, "[downloader] Result callback failed.");
        }
    }
    return result;
}

std::shared_ptr<SliceManager> EntryHandler::CurrentSliceManager()
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    return m_sliceManager;
}

void EntryHandler::SetSliceManager(std::shared_ptr<SliceManager> manager)
{
    // The old manager is destroyed when old leaves scope, after the lock is released, so its
    // teardown never blocks CurrentSliceManager callers.
    std::shared_ptr<SliceManager> old;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        old.swap(m_sliceManager);
        m_sliceManager = std::move(manager);
    }
}

void EntryHandler::RequestStop()
{
    stopFlag = true;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    // Set even when neither multi handle exists yet.
    m_abortFileInfo = true;
    if (m_fileInfoMulti != nullptr) {
        curl_multi_wakeup(m_fileInfoMulti);
    }
    if (m_multi != nullptr) {
        curl_multi_wakeup(m_multi);
    }
}

void EntryHandler::Wake()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_multi != nullptr) {
        curl_multi_wakeup(m_multi);
    }
}

bool EntryHandler::CreateMulti()
{
    // Created outside the lock and only stored under it, so Wake and RequestStop see either null
    // or a complete handle.
    CURLM* multi = curl_multi_init();
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_multi = multi;
    return m_multi != nullptr;
}

void EntryHandler::CleanupMulti()
{
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_multi != nullptr) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
}

CURLMcode EntryHandler::WaitTransfers(int timeoutMs)
{
    // curl_multi_poll rather than curl_multi_wait: a stop or a resume from
    // another thread wakes it at once.
    return curl_multi_poll(m_multi, nullptr, 0, timeoutMs, nullptr);
}

bool EntryHandler::StopSeen() const
{
    // Either a stop() call, which sets finishedEvent, or the caller's own stop event counts as a
    // stop.
    return m_options->finishedEvent.isSetted() || (m_options->stopEvent != nullptr && m_options->stopEvent->isSetted());
}

void EntryHandler::StartReporting(const std::shared_ptr<SliceManager>& manager)
{
    // Each reporter is made only when its callback was given.
    if (m_options->progressFunctor) {
        m_progressHandler = std::make_shared<ProgressHandler>(m_options, manager);
    }
    if (m_options->speedFunctor) {
        m_speedHandler = std::make_shared<SpeedHandler>(m_options, manager);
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
    // A zero-length file is created directly, with no slice manager and no transfer.
    if (info.fileSize == 0) {
        FormatLog(m_options->errorOutput, "[downloader] File size is 0.");
        bool created = CreateFixedSizeFile(m_options->targetFilePath, 0, nullptr);
        state = Stopped;
        return created ? SUCCESSED : CREATE_TARGET_FILE_FAILED;
    }
    // A stop that arrived during the information request ends the run here, before any temporary
    // file is made.
    if (stopFlag) {
        FormatLog(m_options->errorOutput, "[downloader] user stop is setted.");
        state = Stopped;
        return CANCELED;
    }
    FormatLog(m_options->verboseOutput, "[downloader] URL: %s.", m_options->url.c_str());
    FormatLog(m_options->verboseOutput, "[downloader] Content MD5: %s.", info.contentMd5.c_str());
    FormatLog(m_options->verboseOutput, "[downloader] Redirect URL: %s.", info.redirectUrl.c_str());
    FormatLog(m_options->verboseOutput, "[downloader] Thread number: %d.", m_options->threadNum);
    FormatLog(m_options->verboseOutput, "[downloader] Disk Cache Size: %ld.",
              static_cast<long>(m_options->diskCacheSize));
    FormatLog(m_options->verboseOutput, "[downloader] Target file path: %s.", m_options->targetFilePath.c_str());

    std::shared_ptr<SliceManager> manager = std::make_shared<SliceManager>(m_options, info.redirectUrl);
    // Resuming needs a usable index; any other result falls back to a fresh temporary file with
    // the server's size and MD5.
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
    // Published before verification, so originFileSize can already see the manager.
    SetSliceManager(manager);

    // Only a file of known size can be found complete before the transfer: of
    // one whose size is unknown nothing says that the saved bytes are all.
    if (manager->FileSize() > 0) {
        Result checked = manager->Verify(true);
        if (checked == SUCCESSED) {
            FormatLog(m_options->errorOutput, "[downloader] All of slices been downloaded.");
            Result finished = manager->Finish(false);
            SetSliceManager(nullptr);
            state = Stopped;
            return finished;
        }
        // An empty slice list counts as not all saved.
        bool allSaved = !manager->Slices().empty();
        for (const std::shared_ptr<Slice>& slice : manager->Slices()) {
            allSaved = allSaved && slice->IsCompleted();
        }
        if (resumed && allSaved && checked == HASH_VERIFY_NOT_PASS) {
            // Every byte is there but the file is wrong: resuming would find
            // nothing to fetch and fail the same way for ever.
            FormatLog(m_options->errorOutput, "[downloader] Saved file failed its check, starting afresh.");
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
    FormatLog(m_options->verboseOutput, "[downloader] URL: %s.", m_options->url.c_str());
    FormatLog(m_options->verboseOutput, "[downloader] Disk Cache Size: %ld.",
              static_cast<long>(m_options->diskCacheSize));
    FormatLog(m_options->verboseOutput, "[downloader] Target file path: %s.", m_options->targetFilePath.c_str());
    // This path fetches no file information and reads no index: the temporary file is created
    // afresh on every run.
    std::shared_ptr<SliceManager> manager = std::make_shared<SliceManager>(m_options, "");
    if (!CreateMulti()) {
        FormatLog(m_options->errorOutput, "[downloader] curl_multi_init failed.");
        state = Stopped;
        return INIT_CURL_MULTI_FAILED;
    }
    // The per-slice lines print the whole cache and speed cap because this path has a single
    // transfer.
    FormatLog(m_options->verboseOutput, "[downloader] Disk cache per slice: %ld.",
              static_cast<long>(m_options->diskCacheSize));
    FormatLog(m_options->verboseOutput, "[downloader] Max speed per slice: %ld.",
              static_cast<long>(m_options->maxDownloadSpeed.load()));
    Result created = manager->CreateTmpFile(false);
    if (created != SUCCESSED) {
        state = Stopped;
        return created;
    }
    SetSliceManager(manager);
    return TransferWhole(manager);
}

} // namespace DOWNLOADER
