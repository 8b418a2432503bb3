#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "TaskState.h"

// A unit of work run by one worker of a TaskQueue: a bounded number of
// attempts, pause and resume from other threads, and hooks for its outcome.
// Held by std::shared_ptr (the queue, its batch and the running worker).
class Task {
public:
    Task();
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Counts one attempt down; true while attempts remain (the new count is >= 0).
    virtual bool ConsumeRetry();
    // Always false; kept as a hook.
    virtual bool IsBlocked();
    // Each query tests one bit of the state word, read without the lock.
    virtual bool IsRunning();
    virtual bool IsPaused();
    virtual bool IsFinished();
    // One attempt of the work; true when it succeeded. The base succeeds at once.
    virtual bool DoWork();
    // Called after every Pause and Resume, whatever the state was.
    virtual void OnPause();
    virtual void OnResume();
    // Called once the attempts are over; the base passes it on to the parent batch.
    virtual void OnFinished();
    // Called by a canceller after it has set the canceled state.
    virtual void OnStop();
    virtual void OnSuccess();
    // Called when an exception ended Run; the task is then failed, and OnFinished
    // follows (unless the exception came from OnFinished).
    virtual void OnError(const std::exception& error);
    // Called when Run finds the task canceled before its first attempt.
    virtual void OnCanceled();

    // The attempt loop; called once by a worker thread.
    void Run();
    // Pauses the task (a succeeded one keeps its state); callable from any thread.
    void Pause();
    // Returns a paused task to the state it had before the pause; any thread.
    void Resume();
    // Sets the state word under the state lock (cancel sets kTaskCanceled).
    void SetState(int state);
    // The current state word.
    int State() const { return m_state.load(); }

    // The batch that groups this task; an expired reference for none.
    void SetParent(std::weak_ptr<Task> parent);
    std::shared_ptr<Task> Parent() const;
    // Attempts still allowed; set by the owner before the task is queued.
    void SetRetriesLeft(int retries) { m_retriesLeft = retries; }
    int RetriesLeft() const { return m_retriesLeft; }
    // What a batch runs when all of its children are finished.
    void SetCompletionAction(std::function<void()> action);
    std::function<void()> CompletionAction() const;

private:
    // Ends the task as failed after an exception: OnError, then OnFinished unless
    // finishing (the exception came from OnFinished).
    void Fail(const std::exception& error, bool finishing);
    // Blocks while the task is paused; a resume or any other new state ends the wait.
    void WaitWhilePaused();

    mutable std::mutex m_linkLock;
    std::weak_ptr<Task> m_parent;
    std::atomic<int> m_retriesLeft{1};
    std::function<void()> m_completionAction;
    int m_savedState = 1;
    std::atomic<int> m_state{kTaskNew};
    mutable std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
};
