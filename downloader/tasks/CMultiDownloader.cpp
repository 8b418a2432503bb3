/*
 * Builds one job per Start: a root Progress with one child node per item, one CDownloadTask per
 * item in a TaskBatch on a shared TaskQueue, and a completion action that reports the job's end.
 * Every call that comes from a worker or a download thread passes m_gate first, which the
 * destructor closes before stopping. These calls are the root's progress through
 * ProgressForwarder, each item's result and the batch's completion. m_stopped ends reporting for a
 * job: Stop and the completion action set it, and Start clears it. m_job tags each task's result
 * callback so that results of an earlier job are dropped, and m_lock guards the batch, root and
 * callbacks that Start sets up.
 */
#include "CMultiDownloader.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <list>

#include "Win32.h"

namespace {

// The root's observer: it passes the counts on while the gate is open.
class ProgressForwarder : public ProgressObs {
public:
    // Holds the gate by shared_ptr and the owner by raw pointer. The gate can outlive the owner,
    // and the pointer is used only while a Pass is open.
    ProgressForwarder(std::shared_ptr<CCallbackGate> gate, CMultiDownloader* owner)
        : m_gate(std::move(gate)), m_owner(owner)
    {
    }
    void OnProgress(long long done, long long total) override
    {
        CCallbackGate::Pass pass(*m_gate);
        if (pass) {
            m_owner->OnProgress(done, total);
        }
    }
    void OnPercent(int percent) override
    {
        CCallbackGate::Pass pass(*m_gate);
        if (pass) {
            m_owner->OnPercent(percent);
        }
    }

private:
    std::shared_ptr<CCallbackGate> m_gate;
    CMultiDownloader* m_owner;
};

} // namespace

// m_gate is declared before m_forwarder, so it already exists when the forwarder is given it.
CMultiDownloader::CMultiDownloader()
    : m_gate(std::make_shared<CCallbackGate>()), m_forwarder(std::make_shared<ProgressForwarder>(m_gate, this))
{
}

CMultiDownloader::~CMultiDownloader()
{
    // Workers and download threads reach this object only through the gate;
    // once it is closed, the tasks still running report to nobody.
    m_gate->Close();
    // With the gate closed first, Stop's cancels and the tasks' endings can no longer call back
    // into this object.
    Stop();
    queue.reset();
}

void CMultiDownloader::Start(std::vector<DownloadItem> items, ProgressCallback onProgress, SpeedCallback onSpeed,
                             FinishedCallback onFinished, DownloadItemCallback onItemResult, long long baseSize)
{
    if (items.empty()) {
        if (onFinished) {
            onFinished(0, "Ok");
        }
        return;
    }
    std::shared_ptr<TaskBatch> batch;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_root.reset();
        m_onProgress = std::move(onProgress);
        m_onSpeed = std::move(onSpeed);
        m_onFinished = std::move(onFinished);
        m_onItemResult = std::move(onItemResult);

        // The root starts at baseSize done of baseSize total, and the item nodes are added under
        // it.
        std::shared_ptr<Progress> root = std::make_shared<Progress>(baseSize, baseSize);
        // Jobs are for objects held by a std::shared_ptr (throws std::bad_weak_ptr).
        shared_from_this();
        root->SetObserver(m_forwarder);
        m_root = root;
        // Incremented before the tasks are made, so each task's result callback captures the new
        // job number.
        ++m_job;
        // A new job samples its speed from its own start, not from the last
        // sample of the job before.
        m_startTime = NowMs();
        // A zero sample time is what OnProgress reads as no sample yet.
        m_lastSampleTime = 0;
        m_lastSampleDone = 0;

        std::list<std::shared_ptr<Task>> tasks;
        for (const DownloadItem& item : items) {
            // A task that throws ends the list there: later items get no task, and the ones
            // already made still run.
            try {
                tasks.push_back(CreateTask(item));
            } catch (const std::exception& e) {
                fprintf(stderr, "%s\n", e.what());
                break;
            }
        }
        // The queue is made once and kept across jobs; threadCount is read only here.
        if (!queue) {
            queue = std::make_shared<TaskQueue>();
            queue->Start(threadCount);
        }
        // Clears the previous job's stop so the new job reports again.
        m_stopped.exchange(false);
        batch = queue->AddBatch(tasks);
        m_batch = batch;
        // A null batch ends Start with no completion action and no finished report.
        if (!batch) {
            return;
        }
        std::shared_ptr<CCallbackGate> gate = m_gate;
        batch->SetCompletionAction([this, gate] {
            CCallbackGate::Pass pass(*gate);
            // exchange(true) reports the end at most once per job, and not at all after a Stop.
            if (pass && !m_stopped.exchange(true) && m_onFinished) {
                m_onFinished(0, "OK");
            }
        });
    }
    // Workers may already have finished every task before the action was in
    // place; the batch's own check then completes the job now.
    batch->OnFinished();
}

std::shared_ptr<Task> CMultiDownloader::CreateTask(const DownloadItem& item)
{
    std::shared_ptr<CDownloadTask> task = std::make_shared<CDownloadTask>();
    // m_root must already be set, as Start does before making tasks.
    std::shared_ptr<Progress> node = m_root->AddChild(item.size);
    std::shared_ptr<CCallbackGate> gate = m_gate;
    // The Setup below gives each task the limit divided by the workers. Example: 1,000,000 over 4
    // gives 250,000, and the no-limit -1 over 4 gives 0 in integer division, which the task also
    // treats as no limit.
    int job = m_job.load();
    // A stopped job's downloads may still be ending when the next job starts;
    // their results belong to no current job.
    task->Setup(item, m_speedLimit.load() / Workers(), retryCount, node,
                [this, gate, job](const DownloadItem& done, const tagDownloadItemResult& result) {
                    CCallbackGate::Pass pass(*gate);
                    if (pass && m_job.load() == job) {
                        OnItemResult(done, result);
                    }
                });
    task->SetCaPath(caPath);
    return task;
}

void CMultiDownloader::OnItemResult(const DownloadItem& item, const tagDownloadItemResult& result)
{
    if (m_stopped.load()) {
        return;
    }
    // Any non-zero code stops the whole job: pending items never start, running ones are canceled,
    // and this result is still reported.
    if (result.code != 0) {
        Stop();
    }
    if (m_onItemResult) {
        m_onItemResult(item, result);
    }
    // Re-spreads the limit over the workers still busy; after a Stop this returns at once.
    SetSpeedLimit(m_speedLimit.load());
}

void CMultiDownloader::SetSpeedLimit(long long bytesPerSecond)
{
    if (m_stopped.load()) {
        return;
    }
    // 0 is stored as -1, the no-limit value, and 500000 stays 500000.
    m_speedLimit = bytesPerSecond == 0 ? -1 : bytesPerSecond;
    std::shared_ptr<TaskBatch> batch;
    std::shared_ptr<TaskQueue> workers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        batch = m_batch;
        workers = queue;
    }
    if (!batch) {
        return;
    }
    // The worker that reports an item is still inside its task and counts as busy.
    long long busy = workers ? workers->threadCount - workers->idleCount.load() : 0;
    // Example: 4 workers with 1 idle gives busy 3, so a 900,000 limit gives each task 300,000. A
    // count below 1 falls back to every worker.
    if (busy < 1) {
        busy = Workers();
    }
    long long share = m_speedLimit.load() / busy;
    // A task between attempts only stores the share, and its next attempt starts with it.
    batch->ForEachChild([this, share](std::shared_ptr<Task> child) {
        if (m_stopped.load()) {
            return;
        }
        std::shared_ptr<CDownloadTask> download = std::dynamic_pointer_cast<CDownloadTask>(child);
        if (download) {
            download->SetSpeedLimit(share);
            download->PushSpeedLimit();
        }
    });
}

void CMultiDownloader::OnProgress(long long done, long long total)
{
    double now = NowMs();
    if (m_onProgress) {
        m_onProgress(done, total);
    }
    double elapsed;
    long long bytes;
    // A zero sample time, as Start leaves it, means no sample yet. The rate then runs from the
    // job's start over all bytes done, baseSize included.
    if (m_lastSampleTime > -0.0000001 && m_lastSampleTime < 0.000001) {
        elapsed = now - m_startTime;
        bytes = done;
    } else {
        elapsed = now - m_lastSampleTime;
        bytes = done - m_lastSampleDone;
    }
    // A sample under a second after the last one is skipped without being stored, so the next one
    // spans the whole interval.
    if (elapsed < 1000) {
        return;
    }
    m_lastSampleDone = done;
    m_lastSampleTime = now;
    // A fall of done (a file restarting at its backup address) has no rate.
    if (bytes <= 0 || !m_onSpeed) {
        return;
    }
    // Example: 3,000,000 bytes over 1,500 ms gives 2,000,000 bytes per second; with 10,000,000
    // bytes left, that is 5 seconds.
    double rate = static_cast<double>(bytes) / elapsed * 1000;
    long long speed = rate >= INT_MAX ? INT_MAX : static_cast<int>(rate);
    // A rate under one byte per second truncates to 0 and is reported with -1 seconds left, rather
    // than dividing by zero.
    if (speed == 0) {
        m_onSpeed(0, -1);
    } else {
        m_onSpeed(speed, (total - done) / speed);
    }
}

void CMultiDownloader::Stop()
{
    // Set before taking m_lock, so callbacks already running see the stop while Stop waits for the
    // lock.
    m_stopped.exchange(true);
    std::lock_guard<std::mutex> lock(m_lock);
    if (queue) {
        // Pending tasks leave the queue first, so no worker starts one while the running ones are
        // canceled.
        queue->ClearPending();
    }
    if (m_batch) {
        m_batch->ForEachChild([](std::shared_ptr<Task> child) {
            // The canceled state comes before OnStop, so an attempt that has not yet made its
            // downloader sees it and never starts.
            child->SetState(kTaskCanceled);
            child->OnStop();
        });
        // With the batch dropped, later Pause, Resume and SetSpeedLimit calls do nothing for this
        // job.
        m_batch.reset();
    }
}

void CMultiDownloader::Pause()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_root && m_onProgress) {
        // The totals are reported once before pausing, under m_lock.
        m_onProgress(m_root->Done(), m_root->Total());
    }
    if (m_batch) {
        m_batch->ForEachChild([this](std::shared_ptr<Task> child) {
            if (!m_stopped.load()) {
                child->Pause();
            }
        });
    }
}

void CMultiDownloader::Resume()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_batch) {
        m_batch->ForEachChild([this](std::shared_ptr<Task> child) {
            if (!m_stopped.load()) {
                child->Resume();
            }
        });
    }
}

void CMultiDownloader::SetClock(std::function<double()> nowMs)
{
    m_clock = std::move(nowMs);
}

std::shared_ptr<TaskBatch> CMultiDownloader::CurrentBatch() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_batch;
}

std::shared_ptr<Progress> CMultiDownloader::Root() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_root;
}

long long CMultiDownloader::Workers() const
{
    // A thread count of 0 or less counts as 1, so no division by it sees zero.
    return threadCount < 1 ? 1 : threadCount;
}

double CMultiDownloader::NowMs() const
{
    if (m_clock) {
        return m_clock();
    }
    // Without a clock set, the Win32 clock's microseconds become milliseconds, with the integer
    // division dropping the fraction before the conversion to double.
    return static_cast<double>(Win32GetClock()->UnixMicros() / 1000);
}
