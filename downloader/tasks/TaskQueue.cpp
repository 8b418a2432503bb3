/*
 * Runs tasks on a pool of threads that share one Shared block. AddBatch wraps the tasks in a
 * TaskBatch, makes it their parent and splices them onto the pending list under the lock. Each
 * worker waits on wake, takes the front task, runs it and counts itself idle again. Stop sets
 * stopped, clears the pending list and waits a bounded time for the workers to mark themselves
 * exited. It joins the workers that did and detaches the rest. Every worker holds the Shared
 * block, so a detached worker still has it after the queue is gone.
 */
#include "TaskQueue.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "Logger.h"
#include "StringUtil.h"
#include "TaskBatch.h"

// idleCount is bound to the shared idle counter, so m_shared must already be built here.
TaskQueue::TaskQueue() : m_shared(std::make_shared<Shared>()), idleCount(m_shared->idle) {}

TaskQueue::~TaskQueue()
{
    Stop();
}

void TaskQueue::Start(int threads)
{
    // A Start after a Stop clears the stopped flag again; workerExited keeps growing, and each new
    // worker takes the next index in it.
    m_shared->stopped.exchange(false);
    if (threads >= 2) {
        threadCount = threads;
    }
    for (int i = 0; i < threadCount; ++i) {
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_shared->lock);
            index = m_shared->workerExited.size();
            m_shared->workerExited.push_back(false);
        }
        // A worker counts as idle from the moment it is created; it leaves the count only while it
        // is inside a task.
        ++m_shared->idle;
        std::shared_ptr<Shared> shared = m_shared;
        m_workers.emplace_back([shared, index] { WorkerLoop(shared, index); });
    }
}

std::shared_ptr<TaskBatch> TaskQueue::AddBatch(std::list<std::shared_ptr<Task>>& tasks)
{
    if (m_shared->stopped.load()) {
        return nullptr;
    }
    std::shared_ptr<TaskBatch> batch = std::make_shared<TaskBatch>(tasks);
    std::lock_guard<std::mutex> lock(m_shared->lock);
    // Parents are set before any worker can see the tasks.
    for (const std::shared_ptr<Task>& task : tasks) {
        task->SetParent(batch);
    }
    if (Push(tasks)) {
        m_shared->wake.notify_all();
    }
    return batch;
}

bool TaskQueue::Push(std::list<std::shared_ptr<Task>>& tasks)
{
    try {
        m_shared->pending.splice(m_shared->pending.end(), tasks);
        return true;
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

void TaskQueue::WorkerLoop(const std::shared_ptr<Shared>& shared, size_t index)
{
    for (;;) {
        if (shared->stopped.load()) {
            break;
        }
        std::shared_ptr<Task> task;
        {
            std::unique_lock<std::mutex> lock(shared->lock);
            // The wait ends on a stop or on pending work; a stop with an empty list ends the loop
            // through the check below.
            shared->wake.wait(lock, [&shared] { return shared->stopped.load() || !shared->pending.empty(); });
            if (shared->pending.empty()) {
                break;
            }
            task = shared->pending.front();
            shared->pending.pop_front();
        }
        --shared->idle;
        try {
            task->Run();
        } catch (...) {
            // Run handles its own failures; whatever still escapes (a hook that
            // throws while the failure is reported) must not end the worker.
        }
        // The worker lets go of its reference before it counts itself idle again.
        task.reset();
        ++shared->idle;
    }
    std::lock_guard<std::mutex> lock(shared->lock);
    // The flag is set under the lock that Stop waits with, so Stop's predicate sees it when exited
    // is notified.
    shared->workerExited[index] = true;
    shared->exited.notify_all();
}

void TaskQueue::Stop()
{
    std::unique_lock<std::mutex> lock(m_shared->lock);
    // A second Stop, such as the destructor's after an explicit one, returns at once.
    if (m_shared->stopped.exchange(true)) {
        return;
    }
    m_shared->pending.clear();
    m_shared->wake.notify_all();
    // A task that does not see its stop must not hold the closing launcher for ever.
    const auto allExited = [this] {
        for (bool exited : m_shared->workerExited)
            if (!exited) return false;
        return true;
    };
    // Example: with stopWaitMs at 3000 and one task still running after 3 s, ended is false, and
    // that worker is detached and counted in letGo.
    const bool ended = m_shared->exited.wait_for(lock, std::chrono::milliseconds(stopWaitMs), allExited);
    // The flags are copied under the lock, because detached workers may still write the vector
    // once the lock is released.
    std::vector<bool> exited = m_shared->workerExited;
    lock.unlock();
    int letGo = 0;
    for (size_t i = 0; i < m_workers.size(); ++i) {
        if (!m_workers[i].joinable()) continue;
        if (i < exited.size() && exited[i]) {
            m_workers[i].join();
        } else {
            m_workers[i].detach();
            ++letGo;
        }
    }
    if (!ended) {
        LOG_ERROR(FormatString("the task queue's stop waited %u ms for its running tasks; %d of %d workers are let "
                               "go and end when their tasks return",
                               stopWaitMs, letGo, static_cast<int>(m_workers.size())));
    }
}

void TaskQueue::ClearPending()
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->pending.clear();
}

size_t TaskQueue::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->pending.size();
}
