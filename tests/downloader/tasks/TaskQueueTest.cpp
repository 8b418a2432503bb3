/*
 * Tests TaskQueue and the batch that AddBatch builds. AddBatch moves a list of tasks into a new
 * batch that becomes their parent. Workers from Start take tasks in list order and batch order.
 * The batch runs its completion action when a child's finish finds the batch not done and its
 * children finished. Gate holds a worker inside a task, and EventLog lets the test wait for hook
 * events and check their order. Further cases cover Stop and destruction with tasks pending or
 * running, tasks that throw, pause and resume through a batch, and the line logged when Stop gives
 * up waiting for a worker.
 */
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TaskBatch.h"
#include "TaskQueue.h"
#include "TaskTestKit.h"
#include "../../common/http/HttpTestFixtures.h"

namespace {

using TaskList = std::list<std::shared_ptr<Task>>;

std::shared_ptr<ScriptTask> Make(const std::string& name, EventLog* log)
{
    return std::make_shared<ScriptTask>(name, log);
}

// A task that holds its worker until the gate opens.
std::shared_ptr<ScriptTask> Blocking(const std::string& name, EventLog* log, Gate* gate)
{
    auto task = Make(name, log);
    // The attempt number is ignored. The attempt returns Gate::Wait's result, so the worker stays
    // inside Run until Open, up to the default limit.
    task->work = [gate](int) { return gate->Wait(); };
    return task;
}

// The "<name>.work" events in order, without the suffix.
std::vector<std::string> WorkOrder(const EventLog& log)
{
    std::vector<std::string> order;
    for (const std::string& e : log.Events()) {
        // rfind finds the last ".work", and the size check keeps only names ending in it; 5 is the
        // length of ".work". For example, "a.work" gives "a", while "a.worker" is skipped.
        size_t dot = e.rfind(".work");
        if (dot != std::string::npos && dot + 5 == e.size()) {
            order.push_back(e.substr(0, dot));
        }
    }
    return order;
}

struct StartCase {
    int requested;
    int workers;
};

// Each pair is a requested count and the workers expected. Zero and negative requests start one
// worker; positive ones start that many.
const StartCase kStartCases[] = {{0, 1}, {1, 1}, {-3, 1}, {2, 2}, {4, 4}};

} // namespace

TEST(TaskQueue, StartRunsTheRequestedWorkersButAtLeastOne)
{
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.requested);
        auto queue = std::make_shared<TaskQueue>();
        queue->Start(c.requested);
        // Right after Start every worker counts as idle.
        EXPECT_EQ(queue->threadCount, c.workers);
        EXPECT_EQ(queue->idleCount.load(), c.workers);

        // As many tasks as workers can be inside Run at the same time.
        EventLog log;
        Gate release;
        TaskList tasks;
        // One blocking task per worker. All must reach their work before any is released, which
        // shows the workers run at once and none stays idle.
        for (int i = 0; i < c.workers; ++i) {
            tasks.push_back(Blocking("t" + std::to_string(i), &log, &release));
        }
        ASSERT_TRUE(queue->AddBatch(tasks));
        for (int i = 0; i < c.workers; ++i) {
            EXPECT_TRUE(log.WaitFor("t" + std::to_string(i) + ".work"));
        }
        EXPECT_EQ(queue->idleCount.load(), 0);
        release.Open();
        queue->Stop();
        // Stop returns with every worker counted as idle again.
        EXPECT_EQ(queue->idleCount.load(), c.workers);
    }
}

TEST(TaskQueue, StoppedQueueRefusesABatchAndRunsNothing)
{
    EventLog log;
    auto queue = std::make_shared<TaskQueue>();
    queue->Start(2);
    queue->Stop();
    auto task = Make("late", &log);
    TaskList tasks{task};
    // A refused batch returns null and leaves the caller's list and the task untouched; the task
    // gets no parent.
    EXPECT_EQ(queue->AddBatch(tasks), nullptr);
    EXPECT_EQ(tasks.size(), 1u);
    EXPECT_EQ(task->Parent(), nullptr);
    // Dropping the queue does not run the refused task either, so the log stays empty.
    queue.reset();
    EXPECT_TRUE(log.Events().empty());
}

TEST(TaskQueue, TasksRunInListOrderAndLaterBatchesAfterEarlierOnes)
{
    EventLog log;
    Gate release;
    auto queue = std::make_shared<TaskQueue>();
    queue->Start(1);
    // The single worker is held in "hold", so the next five tasks stay pending and only the queue
    // fixes their order.
    TaskList first{Blocking("hold", &log, &release)};
    auto firstBatch = queue->AddBatch(first);
    ASSERT_TRUE(log.WaitFor("hold.work"));
    TaskList second{Make("a", &log), Make("b", &log), Make("c", &log)};
    TaskList third{Make("d", &log), Make("e", &log)};
    auto secondBatch = queue->AddBatch(second);
    auto thirdBatch = queue->AddBatch(third);
    // AddBatch empties the list it was given.
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(queue->PendingCount(), 5u);
    release.Open();
    // "e.finished" is the last event expected, so waiting for it ensures all five have run.
    ASSERT_TRUE(log.WaitFor("e.finished"));
    EXPECT_EQ(WorkOrder(log), (std::vector<std::string>{"hold", "a", "b", "c", "d", "e"}));
}

TEST(TaskQueue, AddBatchMakesTheBatchTheParentOfEveryTask)
{
    auto queue = std::make_shared<TaskQueue>();
    EventLog log;
    auto a = Make("a", &log);
    auto b = Make("b", &log);
    TaskList tasks{a, b};
    // The queue is never started, so no task runs; only the parent links are checked.
    auto batch = queue->AddBatch(tasks);
    ASSERT_TRUE(batch);
    EXPECT_EQ(a->Parent(), batch);
    EXPECT_EQ(b->Parent(), batch);
    // A new batch starts in kTaskNew.
    EXPECT_EQ(batch->State(), kTaskNew);
    std::vector<std::shared_ptr<Task>> seen;
    batch->ForEachChild([&seen](std::shared_ptr<Task> child) { seen.push_back(child); });
    EXPECT_EQ(seen, (std::vector<std::shared_ptr<Task>>{a, b}));
    // When the creator lets the batch go, the children's parent references expire.
    batch.reset();
    EXPECT_EQ(a->Parent(), nullptr);
}

TEST(TaskQueue, BatchCompletesOnceItsLastChildFinishes)
{
    EventLog log;
    auto queue = std::make_shared<TaskQueue>();
    TaskList tasks{Make("a", &log), Make("b", &log), Make("c", &log)};
    auto batch = queue->AddBatch(tasks);
    ASSERT_TRUE(batch);
    // The action is set before Start, so no child can finish before it is in place.
    batch->SetCompletionAction([&log] { log.Add("batch.complete"); });
    queue->Start(1);
    ASSERT_TRUE(log.WaitFor("batch.complete"));
    queue->Stop();
    std::vector<std::string> events = log.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(log.Count("batch.complete"), 1u);
    // The action runs after the last child's finished hook, as the final event.
    EXPECT_EQ(events.back(), "batch.complete");
    EXPECT_EQ(events[events.size() - 2], "c.finished");
}

TEST(TaskQueue, ChildThatFailedAllAttemptsKeepsTheBatchOpen)
{
    EventLog log;
    auto queue = std::make_shared<TaskQueue>();
    auto ok = Make("ok", &log);
    auto failing = Make("failing", &log);
    // Two retries, both failing: the task ends its attempts still in kTaskRunning, which leaves
    // the batch waiting.
    failing->SetRetriesLeft(2);
    failing->work = [](int) { return false; };
    TaskList tasks{ok, failing};
    auto batch = queue->AddBatch(tasks);
    batch->SetCompletionAction([&log] { log.Add("batch.complete"); });
    queue->Start(2);
    ASSERT_TRUE(log.WaitFor("ok.finished"));
    ASSERT_TRUE(log.WaitFor("failing.finished"));
    queue->Stop();
    EXPECT_EQ(failing->attempts, 2);
    EXPECT_EQ(failing->State(), kTaskRunning);
    EXPECT_EQ(ok->State(), kTaskDone);
    EXPECT_EQ(log.Count("batch.complete"), 0u);
    // Once the failed child is canceled, the next finished report completes the batch.
    failing->SetState(kTaskCanceled);
    // ScriptTask::OnFinished calls Task::OnFinished, which hands the report to the batch. The
    // batch then checks its children again.
    failing->OnFinished();
    EXPECT_EQ(log.Count("batch.complete"), 1u);
}

TEST(TaskQueue, FinishedOrMissingActionOfABatchDoesNothing)
{
    EventLog log;
    auto a = Make("a", &log);
    TaskList tasks{a};
    auto queue = std::make_shared<TaskQueue>();
    auto batch = queue->AddBatch(tasks);
    a->SetState(kTaskDone);
    batch->OnFinished(); // no action set: nothing to run
    batch->SetCompletionAction([&log] { log.Add("batch.complete"); });
    // A batch already in kTaskDone ignores the report, even with an action set.
    batch->SetState(kTaskDone);
    batch->OnFinished();
    EXPECT_EQ(log.Count("batch.complete"), 0u);
    batch->SetState(kTaskNew);
    batch->OnFinished();
    batch->OnFinished();
    // The batch runs its action on every such report; guarding repeats is the action's job.
    EXPECT_EQ(log.Count("batch.complete"), 2u);
}

TEST(TaskQueue, BatchPassesPauseAndResumeToEveryChild)
{
    EventLog log;
    auto a = Make("a", &log);
    auto b = Make("b", &log);
    // b is already done, so Pause leaves its state but still calls its hook, giving 1 + 1 pauses.
    b->SetState(kTaskDone);
    TaskList tasks{a, b};
    auto queue = std::make_shared<TaskQueue>();
    auto batch = queue->AddBatch(tasks);
    batch->Pause();
    EXPECT_EQ(a->State(), kTaskPaused);
    EXPECT_EQ(b->State(), kTaskDone);
    EXPECT_EQ(a->pauses + b->pauses, 2);
    batch->Resume();
    // a returns to the state Pause saved, kTaskNew.
    EXPECT_EQ(a->State(), kTaskNew);
    EXPECT_EQ(a->resumes + b->resumes, 2);
}

TEST(TaskQueue, PausedBatchHoldsItsTasksUntilResumed)
{
    EventLog log;
    auto queue = std::make_shared<TaskQueue>();
    auto a = Make("a", &log);
    auto b = Make("b", &log);
    TaskList tasks{a, b};
    auto batch = queue->AddBatch(tasks);
    // Both tasks are paused before any worker starts. Run of a paused task waits for its resume,
    // so no attempt happens before Resume.
    batch->Pause();
    queue->Start(2);
    EXPECT_EQ(a->attempts + b->attempts, 0);
    batch->Resume();
    EXPECT_TRUE(log.WaitFor("a.finished"));
    EXPECT_TRUE(log.WaitFor("b.finished"));
    EXPECT_EQ(a->State(), kTaskDone);
    EXPECT_EQ(b->State(), kTaskDone);
}

TEST(TaskQueue, WorkerGoesOnAfterATaskThatThrows)
{
    EventLog log;
    auto queue = std::make_shared<TaskQueue>();
    auto throwing = Make("throwing", &log);
    // This exception goes to OnError, which only logs, so Run itself handles it.
    throwing->work = [](int) -> bool { throw std::runtime_error("bad"); };
    // A hook that throws as well escapes Run and reaches the worker itself.
    auto escaping = Make("escaping", &log);
    escaping->work = [](int) -> bool { throw std::runtime_error("first"); };
    escaping->onError = [] { throw std::logic_error("second"); };
    auto after = Make("after", &log);
    TaskList tasks{throwing, escaping, after};
    auto batch = queue->AddBatch(tasks);
    batch->SetCompletionAction([&log] { log.Add("batch.complete"); });
    queue->Start(1);
    ASSERT_TRUE(log.WaitFor("after.finished"));
    // Both tasks that threw end in kTaskFailed, and the single worker still goes on to "after".
    EXPECT_EQ(throwing->State(), kTaskFailed);
    EXPECT_EQ(escaping->State(), kTaskFailed);
    EXPECT_EQ(after->State(), kTaskDone);
    // Tasks that threw are finished as failed, so the batch does not wait for them for ever.
    EXPECT_TRUE(log.WaitFor("batch.complete"));
    EXPECT_EQ(log.Count("throwing.finished"), 1u);
    EXPECT_EQ(log.Count("escaping.finished"), 1u);
    queue->Stop();
    EXPECT_EQ(log.Count("batch.complete"), 1u);
    // The one worker survived both exceptions and is idle after Stop.
    EXPECT_EQ(queue->idleCount.load(), 1);
}

TEST(TaskQueue, StopDropsPendingTasksAndWaitsForTheRunningOne)
{
    EventLog log;
    Gate release;
    auto queue = std::make_shared<TaskQueue>();
    queue->Start(1);
    auto running = Blocking("running", &log, &release);
    auto pending = Make("pending", &log);
    TaskList tasks{running, pending};
    queue->AddBatch(tasks);
    ASSERT_TRUE(log.WaitFor("running.work"));
    // The opener releases "running" only after Stop has dropped "pending", so the worker cannot
    // take "pending" in between.
    std::thread opener([&] {
        // Opens only once the stop has emptied the pending list.
        WaitUntil([&] { return queue->PendingCount() == 0; });
        release.Open();
    });
    queue->Stop();
    opener.join();
    EXPECT_EQ(running->finishes, 1);
    // "pending" never ran and keeps kTaskNew; Stop only drops it from the queue.
    EXPECT_EQ(pending->attempts, 0);
    EXPECT_EQ(pending->State(), kTaskNew);
}

TEST(TaskQueue, DestroyingTheQueueWaitsForTheRunningTask)
{
    EventLog log;
    Gate destroying;
    auto queue = std::make_shared<TaskQueue>();
    queue->Start(2);
    auto task = Make("slow", &log);
    // The gate opens right before the reset, so the task may still be running when the destructor
    // starts. A finishes count of 1 shows the destructor did not return before the task ended.
    task->work = [&destroying](int) { return destroying.Wait(); };
    TaskList tasks{task};
    queue->AddBatch(tasks);
    ASSERT_TRUE(log.WaitFor("slow.work"));
    destroying.Open();
    queue.reset();
    // The destructor returned only after the task had run to its end.
    EXPECT_EQ(task->finishes, 1);
    EXPECT_EQ(task->State(), kTaskDone);
}

// A task that does not see its stop does not hold the stop for ever: the stop lets its
// worker go after its wait and says so, and the worker ends by itself later, after the
// queue is gone, without touching it.
TEST(TaskQueue, StopLetsGoOfAWorkerWhoseTaskOutlastsTheWait)
{
    httptest::LogCapture capture;
    auto log = std::make_shared<EventLog>();
    auto release = std::make_shared<Gate>();
    auto queue = std::make_shared<TaskQueue>();
    // Stop waits 300 ms for running tasks before letting their workers go.
    queue->stopWaitMs = 300;
    queue->Start(2);
    auto stuck = Make("stuck", log.get());
    // The work holds what the worker still touches after the test has let go.
    stuck->work = [release, log](int) { return release->Wait(60000); };
    auto quick = Make("quick", log.get());
    // "quick" holds until "stuck" has begun its work, so "stuck" is surely running when Stop
    // begins.
    quick->work = [log](int) { return log->WaitFor("stuck.work"); };
    TaskList tasks{stuck, quick};
    queue->AddBatch(tasks);
    ASSERT_TRUE(log->WaitFor("quick.finished"));

    const auto start = std::chrono::steady_clock::now();
    queue->Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At least the 300 ms wait, and far below the 60 s that "stuck" can wait.
    EXPECT_GE(seconds, 0.3);
    EXPECT_LT(seconds, 5.0);
    // One of the two workers is still inside "stuck"; the line gives the wait and that count.
    EXPECT_NE(capture.LineWith("the task queue's stop waited 300 ms for its running tasks; 1 of 2 workers are let go"),
              "")
        << capture.Text();
    // The queue is gone while stuck's worker still runs. The work's captured shared_ptrs keep the
    // log and the gate alive for it.
    queue.reset();

    // The task returns long after: its worker ends without the queue.
    release->Open();
    EXPECT_TRUE(log->WaitFor("stuck.finished"));
    EXPECT_EQ(stuck->State(), kTaskDone);
}

TEST(TaskQueue, StopOfWorkersThatEndInTimeWritesNoLine)
{
    httptest::LogCapture capture;
    EventLog log;
    Gate release;
    auto queue = std::make_shared<TaskQueue>();
    queue->Start(2);
    auto task = Blocking("short", &log, &release);
    TaskList tasks{task};
    queue->AddBatch(tasks);
    ASSERT_TRUE(log.WaitFor("short.work"));
    std::thread opener([&] {
        // The release comes about 100 ms into Stop. The worker ends within the wait, so no let-go
        // line is written.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.Open();
    });
    queue->Stop();
    opener.join();
    EXPECT_EQ(task->finishes, 1);
    EXPECT_EQ(capture.LineWith("task queue's stop"), "");
}
