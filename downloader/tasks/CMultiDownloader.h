#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCallbackGate.h"
#include "CDownloadTask.h"
#include "DownloadItemResult.h"
#include "Progress.h"
#include "ProgressObs.h"
#include "TaskBatch.h"
#include "TaskQueue.h"
#include "models/DownloadItem.h"

// Downloads a list of files in parallel as one job on a pool of workers: one
// download task per file, all in one batch. It sums their bytes into progress,
// speed and time-left reports, spreads one speed limit over the busy workers,
// ends the job at the first file that fails, and reports each file and the
// job's completion. Made with std::make_shared; its callbacks run on worker
// threads (on progress also on the thread that calls Pause).
class CMultiDownloader : public ProgressObs, public std::enable_shared_from_this<CMultiDownloader> {
public:
    // Bytes done and expected over the whole job, base count included.
    using ProgressCallback = std::function<void(long long done, long long total)>;
    // The job's speed and the seconds left at that speed (-1: unknown).
    using SpeedCallback = std::function<void(long long bytesPerSecond, long long secondsLeft)>;
    // The job's end: (0, "OK") when every file arrived, (0, "Ok") for an empty list.
    using FinishedCallback = std::function<void(int code, const std::string& text)>;

    // An idle multi-downloader: one worker, three attempts per file, no limit.
    CMultiDownloader();
    // Stops the current job and waits for the running downloads; no callback
    // is called once destruction has begun. The owner lets go of its last
    // reference on its own thread, never from inside one of the callbacks.
    ~CMultiDownloader() override;

    // Starts a job of the items; baseSize counts bytes already done before it.
    // An empty list answers (0, "Ok") at once and stores nothing. Throws
    // std::bad_weak_ptr when this object is not held by a std::shared_ptr.
    void Start(std::vector<DownloadItem> items, ProgressCallback onProgress, SpeedCallback onSpeed,
               FinishedCallback onFinished, DownloadItemCallback onItemResult, long long baseSize);
    // Overall limit in bytes per second, 0 for none; shared out over the busy
    // workers at once. Ignored once the job is over.
    void SetSpeedLimit(long long bytesPerSecond);
    // Pauses every download of the job, reporting the current totals once.
    void Pause();
    // Resumes the job's downloads; the owner sets its speed limit again first.
    void Resume();
    // Ends the job: pending files never start, running downloads are stopped,
    // nothing more is reported for it. The queue stays for later jobs.
    void Stop();

    // Makes the task of one item with its progress node under the current root.
    std::shared_ptr<Task> CreateTask(const DownloadItem& item);
    // One file's outcome, from the worker that ran it.
    void OnItemResult(const DownloadItem& item, const tagDownloadItemResult& result);
    // The root's counts after a change: progress, and a speed sample at most
    // once a second.
    void OnProgress(long long done, long long total) override;

    // Replaces the wall clock (milliseconds since 1970) used for speed samples.
    void SetClock(std::function<double()> nowMs);
    // The current job's batch and progress root; null before the first job.
    std::shared_ptr<TaskBatch> CurrentBatch() const;
    std::shared_ptr<Progress> Root() const;
    // The overall limit in force: -1 for none.
    long long SpeedLimit() const { return m_speedLimit.load(); }

    // Workers of the queue; set before the first start.
    int threadCount = 1;
    // Made at the first start. The owner may stop and drop it when it closes.
    std::shared_ptr<TaskQueue> queue;
    // Attempts per file.
    int retryCount = 3;
    // CA bundle for the downloads' certificate checks; empty keeps the system's store.
    std::string caPath;

private:
    double NowMs() const;
    // The thread count as a divisor.
    long long Workers() const;

    // Guards every call that comes from a worker or a download thread.
    std::shared_ptr<CCallbackGate> m_gate;
    // The root's observer, passing its reports on through the gate.
    std::shared_ptr<ProgressObs> m_forwarder;
    mutable std::mutex m_lock;
    std::shared_ptr<TaskBatch> m_batch;
    std::shared_ptr<Progress> m_root;
    std::atomic<long long> m_speedLimit{0};
    std::atomic<bool> m_stopped{false};
    // Counts the jobs started, so that results of an earlier job are told apart.
    std::atomic<int> m_job{0};
    ProgressCallback m_onProgress;
    SpeedCallback m_onSpeed;
    FinishedCallback m_onFinished;
    DownloadItemCallback m_onItemResult;
    double m_startTime = 0;
    double m_lastSampleTime = 0;
    long long m_lastSampleDone = 0;
    std::function<double()> m_clock;
};
