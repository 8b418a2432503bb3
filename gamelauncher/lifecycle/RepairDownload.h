#pragma once
#include <Win32.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CMultiDownloader.h"
#include "VersionFileInfo.h"

// The repair download: the files the repair check listed, fetched again by the repair
// pool (several at once, each resumed, retried, switched to its backup address and
// checked against the version file's MD5 before it replaces the file), with the pool's
// reports turned into the main window's messages.

// The pool's items of the listed files: the addresses percent-encoded straight from
// their UTF-8 text, so that no character is lost to a code page.
std::vector<DownloadItem> BuildRepairItems(const std::vector<VersionFileInfo>& files);

// The process's repair pool: made on the first repair with 4 threads and 4 attempts per
// file and the launcher's trusted CAs, kept for later repairs. UI thread.
std::shared_ptr<CMultiDownloader> RepairPool(std::shared_ptr<CMultiDownloader>& pool);

// The pool's four reports as the main window's messages. The callbacks run on the pool's
// threads, several at once; each only logs, keeps the downloaded count and posts.
class CRepairReporter {
public:
    // post is PostMessage to the main window; false when the message was not posted.
    explicit CRepairReporter(std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)> post);

    // WM_REPAIR_SIZE_TEXT ("%.2lf/%.2lfMb", a std::wstring the handler deletes — deleted
    // here when it could not be posted) and WM_REPAIR_PROGRESS (0..100); nothing for a
    // negative count.
    void UpdateProgress(long long totalBytes, long long downloadedBytes);
    // WM_REPAIR_SPEED (bytes per second, seconds left; -1 while the speed is 0).
    void UpdateSpeed(long long bytesPerSecond, long long secondsLeft);
    // WM_REPAIR_RESULT with the code as lParam.
    void DownloadGameResult(int code, const std::string& text);
    // WM_REPAIR_ITEM_FAILED for a failed item, else WM_REPAIR_ITEM_DONE.
    void UpdateDownloadItemResult(const DownloadItem& item, const tagDownloadItemResult& result);

    // The bytes downloaded so far, as the last progress report gave them.
    long long DownloadedSize() const { return m_downloadedSize.load(); }

private:
    std::function<bool(UINT, WPARAM, LPARAM)> m_post;
    std::atomic<long long> m_downloadedSize{0};
};

// The pool's four reports: progress as (total, downloaded), speed as (bytes per second,
// seconds left), the job's result and each item's. They run on the pool's threads.
struct RepairCallbacks {
    std::function<void(long long totalBytes, long long downloadedBytes)> progress;
    std::function<void(long long bytesPerSecond, long long secondsLeft)> speed;
    std::function<void(int code, const std::string& text)> result;
    std::function<void(const DownloadItem& item, const tagDownloadItemResult& result)> item;
};

// Starts the repair of files on pool with callbacks and the settings' speed_limit (KB/s;
// "" or "0" for none). UI thread.
void StartRepairDownload(CMultiDownloader& pool, const std::vector<VersionFileInfo>& files,
                         const RepairCallbacks& callbacks, const std::wstring& speedLimitText);
// The same with the reporter's four operations as the callbacks.
void StartRepairDownload(CMultiDownloader& pool, const std::vector<VersionFileInfo>& files,
                         const std::shared_ptr<CRepairReporter>& reporter, const std::wstring& speedLimitText);
