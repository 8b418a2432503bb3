#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Task;
class TaskBatch;

// A fixed pool of worker threads taking tasks first in, first out. Made with
// std::make_shared, started once, stopped (joining its workers) when destroyed.
class TaskQueue {
public:
    TaskQueue();
    // Stops the queue, waiting for the tasks that are running.
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Starts the workers: threads when 2 or more, else the stored count (1 at first).
    void Start(int threads);
    // Queues the tasks (the list is emptied) as one batch, their parent; an
    // empty pointer, and nothing queued, when the queue is stopped.
    std::shared_ptr<TaskBatch> AddBatch(std::list<std::shared_ptr<Task>>& tasks);
    // Moves the tasks to the end of the pending list; false when that failed.
    // The caller holds the queue's lock.
    bool Push(std::list<std::shared_ptr<Task>>& tasks);
    // The body of every worker thread.
    void WorkerLoop();
    // Refuses further tasks, drops the pending ones and joins every worker
    // after its running task has returned. Never call it from a worker.
    void Stop();
    // Drops the tasks that no worker has taken yet; they never run.
    void ClearPending();
    // Tasks waiting for a worker.
    size_t PendingCount() const;

    // Workers to start; read by owners to count the busy ones.
    int threadCount = 1;
    // Started workers that are not inside a task.
    std::atomic<int> idleCount{0};

private:
    std::list<std::shared_ptr<Task>> m_pending;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopped{false};
};
