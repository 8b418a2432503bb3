#include "CMultiDownloader.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <list>

#include "Win32.h"

CMultiDownloader::CMultiDownloader() = default;

CMultiDownloader::~CMultiDownloader() {
    // Callbacks reach this object only through weak references, which have
    // expired by now, so the tasks still running report to nobody.
    Stop();
    queue.reset();
}

void CMultiDownloader::Start(std::vector<DownloadItem> items, ProgressCallback onProgress, SpeedCallback onSpeed,
                             FinishedCallback onFinished, DownloadItemCallback onItemResult, long long baseSize) {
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

        std::shared_ptr<Progress> root = std::make_shared<Progress>(baseSize, baseSize);
        root->SetObserver(std::static_pointer_cast<ProgressObs>(shared_from_this()));
        m_root = root;
        ++m_job;
        // A new job samples its speed from its own start, not from the last
        // sample of the job before.
        m_startTime = NowMs();
        m_lastSampleTime = 0;
        m_lastSampleDone = 0;

        std::list<std::shared_ptr<Task>> tasks;
        for (const DownloadItem& item : items) {
            try {
                tasks.push_back(CreateTask(item));
            } catch (const std::exception& e) {
                fprintf(stderr, "%s\n", e.what());
                break;
            }
        }
        if (!queue) {
            queue = std::make_shared<TaskQueue>();
            queue->Start(threadCount);
        }
        m_stopped.exchange(false);
        batch = queue->AddBatch(tasks);
        m_batch = batch;
        if (!batch) {
            return;
        }
        std::weak_ptr<CMultiDownloader> weak = weak_from_this();
        batch->SetCompletionAction([weak] {
            std::shared_ptr<CMultiDownloader> self = weak.lock();
            if (self && !self->m_stopped.exchange(true) && self->m_onFinished) {
                self->m_onFinished(0, "OK");
            }
        });
    }
    // Workers may already have finished every task before the action was in
    // place; the batch's own check then completes the job now.
    batch->OnFinished();
}

std::shared_ptr<Task> CMultiDownloader::CreateTask(const DownloadItem& item) {
    std::shared_ptr<CDownloadTask> task = std::make_shared<CDownloadTask>();
    std::shared_ptr<Progress> node = m_root->AddChild(item.size);
    std::weak_ptr<CMultiDownloader> weak = weak_from_this();
    int job = m_job.load();
    // A stopped job's downloads may still be ending when the next job starts;
    // their results belong to no current job.
    task->Setup(item, m_speedLimit.load() / Workers(), retryCount, node,
                [weak, job](const DownloadItem& done, const tagDownloadItemResult& result) {
                    std::shared_ptr<CMultiDownloader> self = weak.lock();
                    if (self && self->m_job.load() == job) {
                        self->OnItemResult(done, result);
                    }
                });
    task->SetCaPath(caPath);
    return task;
}

void CMultiDownloader::OnItemResult(const DownloadItem& item, const tagDownloadItemResult& result) {
    if (m_stopped.load()) {
        return;
    }
    if (result.code != 0) {
        Stop();
    }
    if (m_onItemResult) {
        m_onItemResult(item, result);
    }
    SetSpeedLimit(m_speedLimit.load());
}

void CMultiDownloader::SetSpeedLimit(long long bytesPerSecond) {
    if (m_stopped.load()) {
        return;
    }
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
    if (busy < 1) {
        busy = Workers();
    }
    long long share = m_speedLimit.load() / busy;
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

void CMultiDownloader::OnProgress(long long done, long long total) {
    double now = NowMs();
    if (m_onProgress) {
        m_onProgress(done, total);
    }
    double elapsed;
    long long bytes;
    if (m_lastSampleTime > -0.0000001 && m_lastSampleTime < 0.000001) {
        elapsed = now - m_startTime;
        bytes = done;
    } else {
        elapsed = now - m_lastSampleTime;
        bytes = done - m_lastSampleDone;
    }
    if (elapsed < 1000) {
        return;
    }
    m_lastSampleDone = done;
    m_lastSampleTime = now;
    // A fall of done (a file restarting at its backup address) has no rate.
    if (bytes <= 0 || !m_onSpeed) {
        return;
    }
    double rate = static_cast<double>(bytes) / elapsed * 1000;
    long long speed = rate >= INT_MAX ? INT_MAX : static_cast<int>(rate);
    if (speed == 0) {
        m_onSpeed(0, -1);
    } else {
        m_onSpeed(speed, (total - done) / speed);
    }
}

void CMultiDownloader::Stop() {
    m_stopped.exchange(true);
    std::lock_guard<std::mutex> lock(m_lock);
    if (queue) {
        queue->ClearPending();
    }
    if (m_batch) {
        m_batch->ForEachChild([](std::shared_ptr<Task> child) {
            child->SetState(kTaskCanceled);
            child->OnStop();
        });
        m_batch.reset();
    }
}

void CMultiDownloader::Pause() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_root && m_onProgress) {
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

void CMultiDownloader::Resume() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_batch) {
        m_batch->ForEachChild([this](std::shared_ptr<Task> child) {
            if (!m_stopped.load()) {
                child->Resume();
            }
        });
    }
}

void CMultiDownloader::SetClock(std::function<double()> nowMs) {
    m_clock = std::move(nowMs);
}

std::shared_ptr<TaskBatch> CMultiDownloader::CurrentBatch() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_batch;
}

std::shared_ptr<Progress> CMultiDownloader::Root() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_root;
}

long long CMultiDownloader::Workers() const {
    return threadCount < 1 ? 1 : threadCount;
}

double CMultiDownloader::NowMs() const {
    if (m_clock) {
        return m_clock();
    }
    return static_cast<double>(Win32GetClock()->UnixMicros() / 1000);
}
