#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Downloader.h"
#include "DownloadItemResult.h"
#include "Progress.h"
#include "Task.h"
#include "models/DownloadItem.h"

// Called once when a download task ends, with its item and the last attempt's outcome.
using DownloadItemCallback = std::function<void(const DownloadItem&, const tagDownloadItemResult&)>;

// The task that downloads one DownloadItem: every attempt makes a fresh
// DOWNLOADER::Downloader with one slice, waits for its result and reports the
// bytes into its own progress node; after a failed attempt it may move to the
// backup address. Made with std::make_shared.
class CDownloadTask : public Task, public std::enable_shared_from_this<CDownloadTask> {
public:
    CDownloadTask();
    ~CDownloadTask() override;

    // Copies the item and stores the rest; retries becomes the task's attempts.
    // Called once, before the task is queued.
    void Setup(const DownloadItem& item, long long speedLimit, int retries, std::shared_ptr<Progress> progress,
               DownloadItemCallback itemCallback);
    // CA bundle for the downloads' certificate checks; empty keeps the system's store.
    void SetCaPath(const std::string& caPath);

    // One attempt; true when the file arrived (and matched its MD5, if given).
    bool DoWork() override;
    // Pauses the running download, if any.
    void OnPause() override;
    // Resumes the running download, if any.
    void OnResume() override;
    // Reports the item's outcome, then tells the batch.
    void OnFinished() override;
    // An exception ended the attempts: the item is reported as failed (UNKNOWN_ERROR).
    void OnError(const std::exception& error) override;
    // Stops the running download; the waiting attempt then ends as canceled.
    void OnStop() override;
    // The downloader's log lines: only the first error of each attempt is kept, as the
    // cause of a failed item (it names the address and the transfer's code).
    void OnDownloaderLog(const std::string& text, bool error);

    // Bytes per second for the downloads (0 or less: no limit); any thread.
    void SetSpeedLimit(long long bytesPerSecond);
    long long SpeedLimit() const { return m_speedLimit.load(); }
    // Passes the stored limit on to the running download, if there is one.
    void PushSpeedLimit();
    // The downloader of the running attempt, or null between attempts.
    std::shared_ptr<DOWNLOADER::Downloader> CurrentDownloader() const;
    // The item as the next attempt would use it.
    const DownloadItem& Item() const { return m_item; }
    // The outcome so far; read it only after the task has ended.
    const tagDownloadItemResult& Result() const { return m_result; }

private:
    // Makes and starts this attempt's downloader; false, with nothing started,
    // when the task was canceled first.
    bool StartDownloader(std::shared_future<DOWNLOADER::Result>& future);
    std::shared_ptr<DOWNLOADER::Downloader> TakeDownloader();

    DownloadItem m_item;
    tagDownloadItemResult m_result;
    std::shared_ptr<DOWNLOADER::Downloader> m_downloader;
    std::shared_ptr<Progress> m_progress;
    std::atomic<long long> m_speedLimit{0};
    int m_retries = 3;
    DownloadItemCallback m_itemCallback;
    std::string m_caPath;
    mutable std::mutex m_downloaderLock;
    std::mutex m_causeLock;
    std::string m_attemptCause; // the first error line of the running attempt
};
