#pragma once
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "DownloaderExport.h"
#include "DownloaderTypes.h"
#include "Event.h"

namespace DOWNLOADER {

struct DownloadOptions;

// Called once at the end of a run (or of a refused start) with its result.
using ResultFunctor = std::function<void(Result)>;
// Called every 500 ms of a transfer with the total and the downloaded byte counts.
using ProgressFunctor = std::function<void(long long total, long long downloaded)>;
// Called when the summed speed of a transfer changes, in bytes per second.
using SpeedFunctor = std::function<void(long long bytesPerSecond)>;
// A sink for the library's log lines.
using OutputFunctor = std::function<void(const std::string&)>;

// Downloads one URL into one target file per run, in ranged slices that resume
// from an index file beside the target. Options are set between runs, except
// the speed limit; setters, start, pause, resume and stop may be called from
// any thread, but never from inside the object's own callbacks or sinks.
class DOWNLOADER_API Downloader {
public:
    // Makes a downloader with the default options.
    Downloader();
    // Waits until the last run has ended (it does not stop it: call stop first).
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Initialises libcurl's global state once per process; later calls do nothing.
    static void GlobalInit();
    // Releases libcurl's global state.
    static void GlobalUnInit();

    // Sets the sink of the verbose log lines.
    void setVerboseOutput(OutputFunctor output);
    // Sets the sink of the error log lines.
    void setErrorOutput(OutputFunctor output);

    // Most slices transferred at once: 0 or less becomes 1; above 100 is refused.
    Result setThreadNum(int threadNum);
    // The stored thread count.
    int threadNum() const;

    // URL stored by the last accepted start.
    std::string url() const;
    // Target path stored by the last accepted start.
    std::string targetFilePath() const;
    // Size of the file being transferred; -1 outside a run's transfer phase.
    long long originFileSize() const;
    // State of the current run; Stopped when there is none.
    DownloadState state() const;

    // Connect time limit of every request; 0 or less becomes 3000.
    Result setNetworkConnectionTimeout(int milliseconds);
    // The stored connect time limit.
    int networkConnectionTimeout() const;
    // Retries of the file-information request; 0 or less becomes 1.
    Result setFetchFileInfoRetryTimes(int retryTimes);
    // The stored retry count.
    int fetchFileInfoRetryTimes() const;
    // Age in seconds after which an index is discarded; negative never expires.
    Result setTmpFileExpiredTime(int seconds);
    // The stored index expiry.
    int tmpFileExpiredTime() const;
    // Speed limit in bytes per second, also during a run; 0 or less lifts it (-1).
    Result setMaxDownloadSpeed(int bytesPerSecond);
    // The stored speed limit; -1 when there is none.
    int maxDownloadSpeed() const;
    // Last summed speed of a transfer; it keeps its value after the run.
    int currentDownloadSpeed() const;
    // Memory cache shared by the slices started together; negative becomes 0.
    Result setDiskCacheSize(int bytes);
    // The stored cache size.
    int diskCacheSize() const;

    // CA bundle file for every request when not empty.
    void setCAPath(const std::string& caPath);
    // DNS-over-HTTPS servers in order; an empty list keeps the stored one.
    void setDohUrlList(std::vector<std::string> dohUrlList);
    // Outside stop request, owned by the caller.
    void setStopEvent(Event* stopEvent);
    // The outside stop event, or null.
    Event* stopEvent();
    // Whether a resume compares the stored redirect URL.
    void setRedirectedUrlCheckEnabled(bool enabled);
    bool redirectedUrlCheckEnabled() const;
    // Whether the server's Content-MD5 takes part in resume and verification.
    void setContentMd5Enabled(bool enabled);
    bool contentMd5Enabled() const;

    // How the file is cut; an unknown policy is refused and nothing stored.
    Result setSlicePolicy(SlicePolicy policy, long long value);
    // The stored policy and its value.
    void slicePolicy(SlicePolicy& policy, long long& value) const;
    // The final check of the file; stored unchecked, refused while a run is active.
    Result setHashVerifyPolicy(HashVerifyPolicy policy, HashType hashType, const std::string& hash);
    // The stored check.
    void hashVerifyPolicy(HashVerifyPolicy& policy, HashType& hashType, std::string& hash) const;

    // Starts a run on a thread of its own; the future yields its result, which
    // the result callback receives just before. A refused start answers on
    // another thread too.
    std::shared_future<Result> start(const std::string& url, const std::string& targetFilePath,
                                     ResultFunctor resultFunctor, ProgressFunctor progressFunctor,
                                     SpeedFunctor speedFunctor);
    // Holds the current run's transfers until resume.
    void pause(const bool& flag);
    // Lets a paused run go on.
    void resume();
    // Asks the current run to end; it ends with CANCELED within about a second.
    void stop();

private:
    DownloadOptions* m_d;
};

} // namespace DOWNLOADER
