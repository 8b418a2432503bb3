/*
 * Tests Task::Run and the state changes around it, using ScriptTask. Run makes attempts while
 * retries remain until one succeeds, and reports the end once through OnFinished. It turns an
 * exception into kTaskFailed, and it honours pause and cancel before and between attempts. Pause
 * saves the state and resume restores it. OnFinished reaches a parent only while that parent still
 * exists. Several cases run Run on a worker thread and use WaitUntil or the event log to meet it
 * at the right moment.
 */
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "TaskTestKit.h"

namespace {

struct AttemptCase {
    const char* name;
    int retries;
    // Attempts are numbered from 1, so 0 matches none.
    int succeedOnAttempt; // 0: never
    int attempts;
    int state;
    int successes;
};

// Retries of 0 or below make no attempt yet still end with one finish report, leaving the task in
// kTaskRunning.
const AttemptCase kAttemptCases[] = {
    {"no retries make no attempt", 0, 1, 0, kTaskRunning, 0},
    {"negative retries make no attempt", -2, 1, 0, kTaskRunning, 0},
    {"one retry that succeeds", 1, 1, 1, kTaskDone, 1},
    {"three that always fail", 3, 0, 3, kTaskRunning, 0},
    {"three, success on the second", 3, 2, 2, kTaskDone, 1},
    {"three, success on the last", 3, 3, 3, kTaskDone, 1},
};

} // namespace

TEST(Task, RunMakesAttemptsUntilSuccessOrRetriesRunOut)
{
    for (const AttemptCase& c : kAttemptCases) {
        SCOPED_TRACE(c.name);
        ScriptTask task("t");
        task.SetRetriesLeft(c.retries);
        int succeedOn = c.succeedOnAttempt;
        // Only the attempt whose number equals succeedOn returns true; every other attempt fails.
        task.work = [succeedOn](int attempt) { return attempt == succeedOn; };
        task.Run();
        EXPECT_EQ(task.attempts, c.attempts);
        EXPECT_EQ(task.State(), c.state);
        EXPECT_EQ(task.successes, c.successes);
        // Success or not, the end of the attempts is reported once.
        EXPECT_EQ(task.finishes, 1);
        EXPECT_EQ(task.errors, 0);
        // A task whose attempts all failed is not finished until someone cancels it.
        EXPECT_EQ(task.IsFinished(), c.successes == 1);
    }
}

TEST(Task, RunOnCanceledTaskCallsOnlyOnCanceled)
{
    ScriptTask task("t");
    task.SetRetriesLeft(3);
    // A canceled task is ended by OnCanceled alone: no attempt, no finish report, and retries
    // untouched.
    task.SetState(kTaskCanceled);
    task.Run();
    EXPECT_EQ(task.cancels, 1);
    EXPECT_EQ(task.attempts, 0);
    EXPECT_EQ(task.finishes, 0);
    EXPECT_EQ(task.State(), kTaskCanceled);
    EXPECT_EQ(task.RetriesLeft(), 3);
}

TEST(Task, CancelDuringAnAttemptEndsTheLoopAndSpendsOneRetry)
{
    ScriptTask task("t");
    task.SetRetriesLeft(3);
    // The cancel comes from inside the first attempt; the loop sees it once the attempt returns
    // false.
    task.work = [&task](int) {
        task.SetState(kTaskCanceled);
        return false;
    };
    task.Run();
    EXPECT_EQ(task.attempts, 1);
    EXPECT_EQ(task.RetriesLeft(), 1);
    EXPECT_EQ(task.State(), kTaskCanceled);
    EXPECT_EQ(task.finishes, 1);
    EXPECT_TRUE(task.IsFinished());
}

TEST(Task, ExceptionFromAnAttemptFailsTheTaskAndFinishesIt)
{
    ScriptTask task("t");
    task.SetRetriesLeft(3);
    // The exception on the first attempt ends Run at once, though 3 retries were left.
    task.work = [](int) -> bool { throw std::runtime_error("disk gone"); };
    task.Run();
    EXPECT_EQ(task.State(), kTaskFailed);
    EXPECT_EQ(task.errors, 1);
    EXPECT_EQ(task.errorText, "disk gone");
    EXPECT_EQ(task.finishes, 1) << "its batch must hear that it ended";
    EXPECT_EQ(task.attempts, 1);
    EXPECT_TRUE(task.IsFinished());
    EXPECT_FALSE(task.IsRunning());
}

namespace {

struct PauseCase {
    int before;
    int afterPause;
    int afterResume;
};

// Pause spares only a succeeded task; resume restores the state saved by pause.
const PauseCase kPauseCases[] = {
    {kTaskNew, kTaskPaused, kTaskNew},       {kTaskRunning, kTaskPaused, kTaskRunning},
    {kTaskDone, kTaskDone, kTaskDone},       {kTaskCanceled, kTaskPaused, kTaskCanceled},
    {kTaskFailed, kTaskPaused, kTaskFailed},
};

} // namespace

TEST(Task, PauseAndResumeMoveTheStateAndAlwaysCallTheirHooks)
{
    for (const PauseCase& c : kPauseCases) {
        // Each hook runs once even where the state does not move, as with kTaskDone.
        SCOPED_TRACE(c.before);
        ScriptTask task("t");
        task.SetState(c.before);
        task.Pause();
        EXPECT_EQ(task.State(), c.afterPause);
        EXPECT_EQ(task.pauses, 1);
        task.Resume();
        EXPECT_EQ(task.State(), c.afterResume);
        EXPECT_EQ(task.resumes, 1);
    }
}

TEST(Task, ResumeOfATaskThatIsNotPausedChangesNothing)
{
    // Resume on a task that is not paused keeps its state but still calls OnResume.
    for (int state : {kTaskNew, kTaskRunning, kTaskDone, kTaskCanceled}) {
        ScriptTask task("t");
        task.SetState(state);
        task.Resume();
        EXPECT_EQ(task.State(), state);
        EXPECT_EQ(task.resumes, 1);
    }
}

TEST(Task, SecondPauseKeepsTheStateSavedByTheFirst)
{
    ScriptTask task("t");
    task.SetState(kTaskRunning);
    task.Pause();
    // The second pause must not save kTaskPaused over the saved kTaskRunning, or the resume would
    // leave the task paused.
    task.Pause();
    EXPECT_EQ(task.pauses, 2);
    task.Resume();
    EXPECT_EQ(task.State(), kTaskRunning);
}

TEST(Task, TaskPausedBeforeItsRunWaitsForTheResume)
{
    EventLog log;
    auto task = std::make_shared<ScriptTask>("t", &log);
    task->Pause();
    std::thread worker([task] { task->Run(); });
    // Nothing announces "still waiting"; what matters is that the resume lets it go.
    EXPECT_EQ(task->attempts, 0);
    task->Resume();
    EXPECT_TRUE(log.WaitFor("t.finished"));
    worker.join();
    EXPECT_EQ(task->attempts, 1);
    EXPECT_EQ(task->State(), kTaskDone);
}

TEST(Task, CancelOfAPausedTaskWaitingToRunEndsItUnrun)
{
    EventLog log;
    auto task = std::make_shared<ScriptTask>("t", &log);
    task->Pause();
    std::thread worker([task] { task->Run(); });
    // The cancel releases the waiting Run, which calls OnCanceled, makes no attempt and sends no
    // finish report.
    task->SetState(kTaskCanceled);
    EXPECT_TRUE(log.WaitFor("t.canceled"));
    worker.join();
    EXPECT_EQ(task->attempts, 0);
    EXPECT_EQ(task->finishes, 0);
    EXPECT_EQ(task->State(), kTaskCanceled);
}

TEST(Task, OnFinishedReachesALivingParentOnly)
{
    auto parent = std::make_shared<ScriptTask>("parent");
    ScriptTask child("child");
    // Run's finish report reaches the parent through Task::OnFinished, which ScriptTask calls
    // after counting its own.
    child.SetParent(parent);
    child.Run();
    EXPECT_EQ(parent->finishes, 1);

    ScriptTask orphan("orphan");
    {
        auto gone = std::make_shared<ScriptTask>("gone");
        // "gone" is destroyed at the end of the block, so orphan's parent has expired: Parent()
        // gives null and the report goes nowhere.
        orphan.SetParent(gone);
    }
    orphan.Run();
    EXPECT_EQ(orphan.finishes, 1);
    EXPECT_EQ(orphan.Parent(), nullptr);
}

TEST(Task, PauseDuringAFailedAttemptHoldsTheNextAttempt)
{
    auto task = std::make_shared<ScriptTask>("t");
    task->SetRetriesLeft(3);
    // Attempt 1 pauses the task and fails. Run must hold before attempt 2 until Resume, and
    // attempt 2 then succeeds.
    task->work = [&task](int attempt) {
        if (attempt == 1) {
            task->Pause();
            return false;
        }
        return true;
    };
    std::thread worker([task] { task->Run(); });
    // Waits until the first attempt is counted and the pause has taken effect, so Resume comes
    // while Run is held.
    ASSERT_TRUE(WaitUntil([&] { return task->attempts.load() == 1 && task->IsPaused(); }));
    task->Resume();
    worker.join();
    EXPECT_EQ(task->attempts, 2);
    EXPECT_EQ(task->State(), kTaskDone);
    EXPECT_EQ(task->finishes, 1);
}

TEST(Task, CancelOfATaskPausedBetweenAttemptsEndsItsAttempts)
{
    auto task = std::make_shared<ScriptTask>("t");
    task->SetRetriesLeft(3);
    task->work = [&task](int) {
        task->Pause();
        return false;
    };
    std::thread worker([task] { task->Run(); });
    ASSERT_TRUE(WaitUntil([&] { return task->attempts.load() == 1 && task->IsPaused(); }));
    // A cancel while the task is held between attempts ends the loop: no second attempt, but the
    // end is still reported once.
    task->SetState(kTaskCanceled);
    worker.join();
    EXPECT_EQ(task->attempts, 1);
    EXPECT_EQ(task->State(), kTaskCanceled);
    EXPECT_EQ(task->finishes, 1);
}

TEST(Task, PauseThatFollowsACancelBetweenAttemptsDoesNotHoldTheTask)
{
    auto task = std::make_shared<ScriptTask>("t");
    task->SetRetriesLeft(3);
    task->work = [&task](int) {
        // Cancel first, then pause. The pause moves the state to kTaskPaused, yet Run must not
        // wait for a resume, since the task was canceled.
        task->SetState(kTaskCanceled);
        task->Pause();
        return false;
    };
    std::thread worker([task] { task->Run(); });
    worker.join(); // hangs without the rule
    EXPECT_EQ(task->attempts, 1);
    EXPECT_EQ(task->State(), kTaskPaused); // a pause moves a canceled task to paused
    EXPECT_EQ(task->finishes, 1);
}
