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
    // What the workers share with the queue. It outlives the queue for a worker that
    // Stop let go, so that worker touches nothing that is gone.
    struct Shared {
        std::list<std::shared_ptr<Task>> pending;
        std::mutex lock;
        std::condition_variable wake;
        std::condition_variable exited; // a worker left its loop
        std::vector<bool> workerExited; // by worker, under lock
        std::atomic<bool> stopped{false};
        std::atomic<int> idle{0};
    };
    // Declared first: idleCount refers into it.
    std::shared_ptr<Shared> m_shared;

public:
    // How long Stop waits for the running tasks unless told otherwise.
    static constexpr unsigned kStopWaitMs = 3000;

    TaskQueue();
    // Stops the queue, waiting (bounded) for the tasks that are running.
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
    // Refuses further tasks, drops the pending ones and joins every worker after its
    // running task has returned, but waits at most stopWaitMs: a worker whose task has
    // not returned by then is let go with a log line (it ends by itself when its task
    // returns). Never call it from a worker.
    void Stop();
    // Drops the tasks that no worker has taken yet; they never run.
    void ClearPending();
    // Tasks waiting for a worker.
    size_t PendingCount() const;

    // Workers to start; read by owners to count the busy ones.
    int threadCount = 1;
    // Started workers that are not inside a task.
    std::atomic<int>& idleCount;
    // The most that Stop waits for the running tasks, in milliseconds.
    unsigned stopWaitMs = kStopWaitMs;

private:
    // The body of worker index.
    static void WorkerLoop(const std::shared_ptr<Shared>& shared, size_t index);

    std::vector<std::thread> m_workers;
};
