#include "support/InProcessLauncher.h"

#include "CWorkerRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A counted worker held past the shutdown's wait; once let go it reads the runtime
// settings, as the diagnosis configuration does after its request.
struct CLateWorker {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
};

// Never freed: the worker and the exit handler use it while the process ends.
CLateWorker* g_lateWorker = nullptr;

DWORD WINAPI ReadRuntimeOnceLetGo(LPVOID parameter)
{
    auto* worker = static_cast<CLateWorker*>(parameter);
    while (!worker->release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 100; ++i) (void)CGameCilentRuntime::GetInstance()->GetNetTryData();
    worker->done = true;
    return 0;
}

// Registered before the runtime is made, so that a normal exit runs it after the
// runtime's destructor: the worker then reads what that destructor freed.
void LetTheLateWorkerGo()
{
    g_lateWorker->release = true;
    for (int i = 0; i < 2000 && !g_lateWorker->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class LauncherLateWorkerExitTest : public CInProcessLauncherTest {
protected:
    // The launcher's run and its end as the entry has them, in this process, which
    // ends here: exit code 3 when the start fails, else the code the close gives.
    [[noreturn]] void RunAndExitWithALateWorker()
    {
        g_lateWorker = new CLateWorker;
        std::atexit(&LetTheLateWorkerGo);
        if (!Start()) std::exit(3);
        HANDLE thread =
            CWorkerRegistry::Instance().StartThread("diagnosis configuration", &ReadRuntimeOnceLetGo, g_lateWorker);
        if (thread == nullptr) std::exit(3);
        CloseHandle(thread);
        // The worker is held until the exit: the wait always runs out, whatever its length.
        m_run->SetWorkerStopWait(100);
        Close();
        ShutDown();
        m_run->EndIfWorkersStillRun(0);
        // What the entry's return from main does.
        std::exit(0);
    }
};

} // namespace

// The process ends with the close's exit code, the whole log written, and no sanitizer
// report from the worker that still reads the runtime.
TEST_F(LauncherLateWorkerExitTest, ExitWithAWorkerPastTheWaitFreesNothingUnderIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAndExitWithALateWorker(), ::testing::ExitedWithCode(0),
                "still running after 100 ms: [^\n]*diagnosis configuration.*Log End");
}
