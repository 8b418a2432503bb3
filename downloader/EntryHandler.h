#pragma once
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "DownloaderTypes.h"
#include "FileInfo.h"

namespace DOWNLOADER {

struct DownloadOptions;
class SliceManager;
class ProgressHandler;
class SpeedHandler;
class ScopedCurl;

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
    // Asks the run to end: sets the stop flag, ends a file-information request
    // in progress at once and wakes the transfer loop. Any thread.
    void RequestStop();
    // Wakes the transfer loop, so that it sees a changed flag at once. Any thread.
    void Wake();

    // Asks the server for the file's size, Content-MD5 and final URL with a
    // HEAD request; 0 on success, else a libcurl result code. Run's thread.
    int FetchFileInfo(const std::string& url, FileInfo& info);
    // libcurl's header callback of the HEAD request; user is the FileInfo.
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* user);
    // libcurl's write callback that accepts and drops every byte.
    static size_t DiscardBodyCallback(char* data, size_t size, size_t count, void* user);

    std::atomic<bool> stopFlag{false};
    std::atomic<bool> pauseFlag{false};
    std::atomic<bool> pauseArgument{false};
    std::atomic<int> state{Stopped};

private:
    // Slice policies 0 to 2: file information, plan, sliced transfer.
    Result DownloadSliced();
    // Slice policy 3: one open-ended transfer without the file information.
    Result DownloadWhole();
    // The file-information attempts with the DoH fallback; 0 or 10031.
    Result FetchWithRetries(FileInfo& info);
    // Runs the HEAD request on its own multi handle, so that a stop can end it.
    CURLcode PerformFileInfo(CURL* easy);
    // The sliced transfer with the manager's plan, to its finish.
    Result TransferSliced(const std::shared_ptr<SliceManager>& manager);
    // The whole-file transfer of the manager's single slice, to its finish.
    Result TransferWhole(const std::shared_ptr<SliceManager>& manager);
    // Makes the progress and speed handlers the callbacks ask for.
    void StartReporting(const std::shared_ptr<SliceManager>& manager);
    // The finished event or the outside stop event is set.
    bool StopSeen() const;
    // Waits on the transfer multi handle for at most timeoutMs.
    CURLMcode WaitTransfers(int timeoutMs);
    // Returns when the pause is lifted or a stop is seen.
    void HoldWhilePaused();
    // One pass of a transfer loop: the index flush when due (timer is its last
    // time), the transfers' progress and the wait for more.
    CURLMcode TransferStep(const std::shared_ptr<SliceManager>& manager, unsigned int& timer, int& running);
    bool CreateMulti();
    void CleanupMulti();
    void SetSliceManager(std::shared_ptr<SliceManager> manager);

    std::shared_future<Result> m_runFuture;
    DownloadOptions* m_options = nullptr;
    std::mutex m_managerMutex;
    std::shared_ptr<SliceManager> m_sliceManager;
    std::shared_ptr<ProgressHandler> m_progressHandler;
    std::shared_ptr<SpeedHandler> m_speedHandler;
    std::shared_ptr<ScopedCurl> m_fileInfoHandle;
    // Guards the two multi handles against a wake-up from another thread.
    std::mutex m_wakeMutex;
    CURLM* m_multi = nullptr;
    CURLM* m_fileInfoMulti = nullptr;
    std::atomic<bool> m_abortFileInfo{false};
};

} // namespace DOWNLOADER
