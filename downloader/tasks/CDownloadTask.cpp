/*
 * Runs one item's download as a Task. DoWork checks the network and starts a fresh
 * DOWNLOADER::Downloader through StartDownloader. It waits on that downloader's future, then takes
 * it, stops it and records the code and the first error line in m_result. m_downloaderLock guards
 * m_downloader, so pause, resume, stop and speed calls from other threads reach only the running
 * attempt, and a cancel that comes before the start is seen. m_causeLock guards the error text
 * that the downloader's log callbacks share with DoWork.
 */
#include "CDownloadTask.h"

#include <climits>

#include "NetworkState.h"

namespace {
const int kDiskCacheSize = 20971520;

// The library takes an int; any value of 0 or less means no limit there.
int ToLibrarySpeed(long long bytesPerSecond)
{
    // Example: 5,000,000,000 becomes INT_MAX, -5 becomes -1, and 0 passes as 0.
    if (bytesPerSecond > INT_MAX) {
        return INT_MAX;
    }
    return bytesPerSecond < 0 ? -1 : static_cast<int>(bytesPerSecond);
}
} // namespace

CDownloadTask::CDownloadTask() = default;

CDownloadTask::~CDownloadTask() = default;

void CDownloadTask::Setup(const DownloadItem& item, long long speedLimit, int retries,
                          std::shared_ptr<Progress> progress, DownloadItemCallback itemCallback)
{
    m_item = item;
    m_speedLimit = speedLimit;
    m_retries = retries;
    m_progress = std::move(progress);
    m_itemCallback = std::move(itemCallback);
    // Seeds the counter that DoWork and StartDownloader read through RetriesLeft.
    SetRetriesLeft(retries);
}

void CDownloadTask::SetCaPath(const std::string& caPath)
{
    m_caPath = caPath;
}

bool CDownloadTask::DoWork()
{
    // With no network, the attempt fails at once with a timeout code and no downloader is made.
    if (!IsNetworkConnected()) {
        m_result.code = DOWNLOADER::INVALID_NETWORK_CONN_TIMEOUT;
        return false;
    }
    // url and total are refreshed on each attempt, so a switch to the backup address shows in the
    // result.
    m_result.url = m_item.url;
    m_result.total = m_item.size;

    std::shared_future<DOWNLOADER::Result> future;
    DOWNLOADER::Result code = DOWNLOADER::CANCELED;
    // A false return means the task was canceled before the start, and the code stays CANCELED.
    if (StartDownloader(future)) {
        // A future without shared state throws std::future_error here, which
        // ends the task as failed.
        future.wait();
        // Removing the downloader before its result is read leaves later pause, resume and stop
        // calls nothing to reach between attempts.
        std::shared_ptr<DOWNLOADER::Downloader> downloader = TakeDownloader();
        if (downloader) {
            downloader->stop();
            downloader.reset();
        }
        code = future.get();
    }
    m_result.code = code;
    {
        std::lock_guard<std::mutex> lock(m_causeLock);
        // Only a failed attempt carries a cause; a success clears any cause left by an earlier
        // attempt.
        m_result.cause = code == DOWNLOADER::SUCCESSED ? std::string() : m_attemptCause;
    }
    // An item without a backup keeps its address: an empty one fails every later attempt.
    if (code != DOWNLOADER::SUCCESSED && RetriesLeft() == 2 && !m_item.backup_url.empty()) {
        m_item.url = m_item.backup_url;
    }
    return code == DOWNLOADER::SUCCESSED;
}

bool CDownloadTask::StartDownloader(std::shared_future<DOWNLOADER::Result>& future)
{
    std::shared_ptr<DOWNLOADER::Downloader> old;
    std::lock_guard<std::mutex> lock(m_downloaderLock);
    // An earlier attempt's downloader moves into old, which is declared before the lock, so it is
    // released only after the lock is.
    old.swap(m_downloader);
    // Under the lock a canceller either finds this attempt's downloader or,
    // having set the canceled state first, keeps the attempt from starting.
    if (State() == kTaskCanceled) {
        return false;
    }
    auto downloader = std::make_shared<DOWNLOADER::Downloader>();
    int retriesLeft = RetriesLeft();
    // At least one file-info fetch is made: 0 left gives 1, and 3 left gives 3.
    downloader->setFetchFileInfoRetryTimes(retriesLeft < 1 ? 1 : retriesLeft);
    downloader->setSlicePolicy(DOWNLOADER::FixedSliceNum, 1);
    downloader->setDiskCacheSize(kDiskCacheSize);
    downloader->setMaxDownloadSpeed(ToLibrarySpeed(m_speedLimit.load()));
    {
        std::lock_guard<std::mutex> causeLock(m_causeLock);
        // Cleared before the log callbacks are attached, so each attempt records its own first
        // error.
        m_attemptCause.clear();
    }
    downloader->setVerboseOutput([this](const std::string& text) { OnDownloaderLog(text, false); });
    downloader->setErrorOutput([this](const std::string& text) { OnDownloaderLog(text, true); });
    if (!m_caPath.empty()) {
        downloader->setCAPath(m_caPath);
    }
    if (!m_item.md5.empty()) {
        // With an MD5 given, the downloader always verifies the file against it.
        downloader->setHashVerifyPolicy(DOWNLOADER::AlwaysVerify, DOWNLOADER::HashMd5, m_item.md5);
    }
    // The size is captured by value for the completion callback below.
    long long size = m_item.size;
    future = downloader->start(
        m_item.url, m_item.target_path,
        [this, size](DOWNLOADER::Result result) {
            // On success the item counts as done at its declared size, whatever the last progress
            // report said.
            if (result == DOWNLOADER::SUCCESSED) {
                m_result.downloaded = size;
                if (m_progress) {
                    m_progress->SetValue(size);
                }
            }
        },
        [this](long long total, long long downloaded) {
            // The downloader's own totals replace the item's, and the node gets the running count.
            m_result.total = total;
            m_result.downloaded = downloaded;
            if (m_progress) {
                m_progress->SetValue(downloaded);
            }
        },
        [](long long) {});
    // A pause that came while no downloader existed still holds this one.
    if (IsPaused()) {
        downloader->pause(false);
    }
    m_downloader = downloader;
    return true;
}

std::shared_ptr<DOWNLOADER::Downloader> CDownloadTask::TakeDownloader()
{
    std::shared_ptr<DOWNLOADER::Downloader> downloader;
    std::lock_guard<std::mutex> lock(m_downloaderLock);
    downloader.swap(m_downloader);
    return downloader;
}

std::shared_ptr<DOWNLOADER::Downloader> CDownloadTask::CurrentDownloader() const
{
    std::lock_guard<std::mutex> lock(m_downloaderLock);
    return m_downloader;
}

void CDownloadTask::OnPause()
{
    std::shared_ptr<DOWNLOADER::Downloader> downloader = CurrentDownloader();
    if (downloader) {
        downloader->pause(false);
    }
}

void CDownloadTask::OnResume()
{
    std::shared_ptr<DOWNLOADER::Downloader> downloader = CurrentDownloader();
    if (downloader) {
        downloader->resume();
    }
}

void CDownloadTask::OnStop()
{
    // The worker drops the stopped downloader once its run has ended; dropping
    // it here would make the canceller wait for that end.
    std::shared_ptr<DOWNLOADER::Downloader> downloader = CurrentDownloader();
    if (downloader) {
        downloader->stop();
    }
}

void CDownloadTask::OnFinished()
{
    if (m_itemCallback) {
        // The callback sees m_item as the last attempt left it, backup address included.
        m_itemCallback(m_item, m_result);
    }
    Task::OnFinished();
}

void CDownloadTask::OnError(const std::exception&)
{
    // Only the code is set; url, total and cause keep what the attempt wrote.
    m_result.code = DOWNLOADER::UNKNOWN_ERROR;
}

void CDownloadTask::OnDownloaderLog(const std::string& text, bool error)
{
    if (!error) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_causeLock);
    // Only the first error line is kept, with trailing newlines and carriage returns trimmed:
    // "timeout\r\n" becomes "timeout".
    if (m_attemptCause.empty()) {
        m_attemptCause = text;
        while (!m_attemptCause.empty() && (m_attemptCause.back() == '\n' || m_attemptCause.back() == '\r')) {
            m_attemptCause.pop_back();
        }
    }
}

void CDownloadTask::SetSpeedLimit(long long bytesPerSecond)
{
    // Only stored here; PushSpeedLimit hands it to the running downloader.
    m_speedLimit = bytesPerSecond;
}

void CDownloadTask::PushSpeedLimit()
{
    std::shared_ptr<DOWNLOADER::Downloader> downloader = CurrentDownloader();
    if (downloader) {
        // Through ToLibrarySpeed, a negative limit reaches the library as -1.
        downloader->setMaxDownloadSpeed(ToLibrarySpeed(m_speedLimit.load()));
    }
}
