/*
 * Each factory builds one LifecycleStep: it sets kind and only the fields that kind reads, and
 * leaves the rest at their member defaults. The main window then carries out a list of these steps
 * in order.
 */
#include "LifecycleSteps.h"

#include <utility>

LifecycleStep LifecycleStep::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    LifecycleStep step;
    step.kind = Kind::PostMsg;
    step.message = message;
    step.wParam = wParam;
    step.lParam = lParam;
    return step;
}

LifecycleStep LifecycleStep::ArmTimer(UINT_PTR timerId, UINT periodMs)
{
    LifecycleStep step;
    step.kind = Kind::SetTimer;
    step.timerId = timerId;
    step.periodMs = periodMs;
    return step;
}

LifecycleStep LifecycleStep::StopTimer(UINT_PTR timerId)
{
    LifecycleStep step;
    step.kind = Kind::KillTimer;
    step.timerId = timerId;
    return step;
}

LifecycleStep LifecycleStep::Start(LifecycleWorker worker)
{
    LifecycleStep step;
    step.kind = Kind::StartWorker;
    step.worker = worker;
    return step;
}

// The by-value event is moved into the step rather than copied a second time.
LifecycleStep LifecycleStep::Event(LauncherEvent event)
{
    LifecycleStep step;
    step.kind = Kind::PostEvent;
    step.event = std::move(event);
    return step;
}
