/*
 * Groups queued tasks under one Task. Pausing or resuming the batch reaches every child. Each
 * child's base OnFinished calls this OnFinished, which runs the completion action once no child is
 * left unfinished.
 */
#include "TaskBatch.h"

TaskBatch::TaskBatch(std::list<std::shared_ptr<Task>> children) : m_children(std::move(children)) {}

TaskBatch::~TaskBatch() = default;

void TaskBatch::ForEachChild(const std::function<void(std::shared_ptr<Task>)>& fn)
{
    for (const std::shared_ptr<Task>& child : m_children) {
        fn(child);
    }
}

void TaskBatch::OnPause()
{
    ForEachChild([](std::shared_ptr<Task> child) { child->Pause(); });
}

void TaskBatch::OnResume()
{
    ForEachChild([](std::shared_ptr<Task> child) { child->Resume(); });
}

void TaskBatch::OnFinished()
{
    if (IsFinished()) {
        return;
    }
    for (const std::shared_ptr<Task>& child : m_children) {
        // While any child is unfinished the call ends here; only a call made after every child has
        // finished goes on to the action.
        if (!child->IsFinished()) {
            return;
        }
    }
    std::function<void()> action = CompletionAction();
    if (action) {
        action();
    }
}
