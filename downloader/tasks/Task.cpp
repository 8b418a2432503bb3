#include "Task.h"

#include <stdexcept>

Task::Task() = default;

Task::~Task() = default;

bool Task::ConsumeRetry()
{
    return --m_retriesLeft >= 0;
}

bool Task::IsBlocked()
{
    return false;
}

bool Task::IsRunning()
{
    return (m_state.load() & kTaskRunning) != 0;
}

bool Task::IsPaused()
{
    return (m_state.load() & kTaskPaused) != 0;
}

bool Task::IsFinished()
{
    return (m_state.load() & kTaskFinished) != 0;
}

bool Task::DoWork()
{
    return true;
}

void Task::OnPause() {}

void Task::OnResume() {}

void Task::OnFinished()
{
    std::shared_ptr<Task> parent = Parent();
    if (parent) {
        parent->OnFinished();
    }
}

void Task::OnStop() {}

void Task::OnSuccess() {}

void Task::OnError(const std::exception&) {}

void Task::OnCanceled() {}

void Task::Run()
{
    bool finishing = false;
    try {
        {
            std::unique_lock<std::mutex> lock(m_stateLock);
            // A task paused before its worker took it waits here for its resume.
            // The canceled test comes after that wait and in the same hold of
            // the lock as the switch to running, so a cancel that arrives while
            // the task waits or is being taken is never overwritten.
            m_stateChanged.wait(
                lock, [this] { return m_state.load() == kTaskCanceled || (m_state.load() & kTaskPaused) == 0; });
            if (m_state.load() == kTaskCanceled) {
                lock.unlock();
                OnCanceled();
                return;
            }
            m_state = kTaskRunning;
        }
        for (;;) {
            if (!ConsumeRetry()) {
                break;
            }
            // A pause that came during a failed attempt holds the next one
            // instead of ending the attempts.
            WaitWhilePaused();
            if (!IsRunning()) {
                break;
            }
            if (!DoWork()) {
                continue;
            }
            SetState(kTaskDone);
            OnSuccess();
            break;
        }
        finishing = true;
        OnFinished();
    } catch (const std::exception& error) {
        Fail(error, finishing);
    } catch (...) {
        Fail(std::runtime_error("unknown exception"), finishing);
    }
}

void Task::Fail(const std::exception& error, bool finishing)
{
    SetState(kTaskFailed);
    // A failed task is finished all the same: its batch, and whoever waits for the
    // batch, hears of it. An exception from OnFinished itself does not finish twice.
    try {
        OnError(error);
    } catch (...) {
        if (!finishing) OnFinished();
        throw;
    }
    if (!finishing) OnFinished();
}

void Task::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    // A pause may still come after a cancel (it spares only a success); no resume
    // follows then, so a task whose paused state was a finished one does not wait.
    m_stateChanged.wait(lock,
                        [this] { return (m_state.load() & kTaskPaused) == 0 || (m_savedState & kTaskFinished) != 0; });
}

void Task::Pause()
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // A second pause keeps the state saved by the first, so that one
        // resume brings the task back.
        int state = m_state.load();
        if (state != kTaskDone && state != kTaskPaused) {
            m_savedState = state;
            m_state = kTaskPaused;
        }
    }
    OnPause();
}

void Task::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_state.load() == kTaskPaused) {
            m_state = m_savedState;
        }
    }
    m_stateChanged.notify_all();
    OnResume();
}

void Task::SetState(int state)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_state = state;
    }
    m_stateChanged.notify_all();
}

void Task::SetParent(std::weak_ptr<Task> parent)
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    m_parent = std::move(parent);
}

std::shared_ptr<Task> Task::Parent() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_parent.lock();
}

void Task::SetCompletionAction(std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    m_completionAction = std::move(action);
}

std::function<void()> Task::CompletionAction() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_completionAction;
}
