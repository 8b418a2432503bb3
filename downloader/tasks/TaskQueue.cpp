#include "TaskQueue.h"

#include <cstdio>
#include <exception>

#include "TaskBatch.h"

TaskQueue::TaskQueue() = default;

TaskQueue::~TaskQueue()
{
    Stop();
}

void TaskQueue::Start(int threads)
{
    m_stopped.exchange(false);
    if (threads >= 2) {
        threadCount = threads;
    }
    for (int i = 0; i < threadCount; ++i) {
        ++idleCount;
        m_workers.emplace_back([this] { WorkerLoop(); });
    }
}

std::shared_ptr<TaskBatch> TaskQueue::AddBatch(std::list<std::shared_ptr<Task>>& tasks)
{
    if (m_stopped.load()) {
        return nullptr;
    }
    std::shared_ptr<TaskBatch> batch = std::make_shared<TaskBatch>(tasks);
    std::lock_guard<std::mutex> lock(m_lock);
    // Parents are set before any worker can see the tasks.
    for (const std::shared_ptr<Task>& task : tasks) {
        task->SetParent(batch);
    }
    if (Push(tasks)) {
        m_wake.notify_all();
    }
    return batch;
}

bool TaskQueue::Push(std::list<std::shared_ptr<Task>>& tasks)
{
    try {
        m_pending.splice(m_pending.end(), tasks);
        return true;
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

void TaskQueue::WorkerLoop()
{
    for (;;) {
        if (m_stopped.load()) {
            return;
        }
        std::shared_ptr<Task> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopped.load() || !m_pending.empty(); });
            if (m_pending.empty()) {
                return;
            }
            task = m_pending.front();
            m_pending.pop_front();
        }
        --idleCount;
        try {
            task->Run();
        } catch (...) {
            // Run handles its own failures; whatever still escapes (a hook that
            // throws while the failure is reported) must not end the worker.
        }
        ++idleCount;
    }
}

void TaskQueue::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stopped.exchange(true)) {
            return;
        }
        m_pending.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void TaskQueue::ClearPending()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.clear();
}

size_t TaskQueue::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pending.size();
}
