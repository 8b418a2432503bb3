#pragma once

#include <functional>
#include <list>
#include <memory>

#include "Task.h"

// The tasks queued together: pause and resume reach every child, and the
// completion action runs once all of them are finished. Never queued itself.
class TaskBatch : public Task {
public:
    // Holds a copy of the list of children, in order.
    explicit TaskBatch(std::list<std::shared_ptr<Task>> children);
    ~TaskBatch() override;

    // Calls fn once per child, in order, each with its own copy of the pointer.
    void ForEachChild(const std::function<void(std::shared_ptr<Task>)>& fn);

    // Pauses every child.
    void OnPause() override;
    // Resumes every child.
    void OnResume() override;
    // Runs the completion action when every child is finished (and this batch
    // is not); it may run again for children that report later.
    void OnFinished() override;

private:
    std::list<std::shared_ptr<Task>> m_children;
};
