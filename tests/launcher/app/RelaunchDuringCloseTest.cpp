/*
 * Checks that a second copy launched while the first copy is still closing starts normally and
 * shows its window. The first copy points service_base at a local listener and registers a worker
 * that never sees the stop flag. Its stop wait is stretched to the delay plus 3000 ms, so the
 * relaunch lands inside the close. Each parameter is the delay, measured from the start of the
 * close.
 */
#include "support/InProcessLauncher.h"
#include "support/LauncherTestKit.h"
#include "main/CGameLauncherWnd.h"

#include "CWorkerRegistry.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <tcp/CTcpListener.h>

namespace {

// A worker of the main window stuck in a request to that service: it sees no stop flag
// until the test lets it go.
struct CStuckWorker {
    std::atomic<bool> release{false};
};

DWORD WINAPI StayStuck(LPVOID parameter)
{
    auto* worker = static_cast<CStuckWorker*>(parameter);
    while (!worker->release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

// A relaunch this long into the close of the first copy.
class RelaunchDuringCloseTest : public CInProcessLauncherTest, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(RelaunchDuringCloseTest, TheNewCopyShowsItsWindow)
{
    const int delayMs = GetParam();
    testsupport::CTcpListener service;
    service.Start(true);
    m_folder->WriteSettings(&m_collector, {"service_base=https://127.0.0.1:" + std::to_string(service.Port())});
    ASSERT_TRUE(Start());
    CStuckWorker stuck;
    HANDLE thread = CWorkerRegistry::Instance().StartThread("version check", &StayStuck, &stuck);
    ASSERT_NE(nullptr, thread);
    // The close outlasts the relaunch.
    m_run->SetWorkerStopWait(static_cast<DWORD>(delayMs + 3000));

    CLauncherInstall second(m_box.Root(), "second");
    // The clock starts just before Close, so the delay counts from the start of the close.
    const auto closeStart = std::chrono::steady_clock::now();
    // The relaunch runs on its own thread because Close and ShutDown block this one for the whole
    // stop wait.
    std::thread relaunch([&] {
        std::this_thread::sleep_until(closeStart + std::chrono::milliseconds(delayMs));
        second.Launch();
    });
    Close();
    ShutDown();
    relaunch.join();
    EXPECT_TRUE(m_folder->LogHas("the main window object stays for the workers that still run"));

    EXPECT_TRUE(WaitUntil([&] { return second.folder.LogHas("主界面初始化完成，显示主窗口"); }, 60000))
        << "the relaunch did not show its window";
    EXPECT_FALSE(second.folder.LogHas("Cant find old Window"));
    // WaitForExit(0) returns -1 while the process still runs.
    EXPECT_EQ(-1, second.process->WaitForExit(0)) << "the relaunch ended";

    // The worker is let go only after the checks, and the thread is then waited on so it stops
    // reading the stack-held CStuckWorker before the test returns.
    stuck.release = true;
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
}

// A delay of 1000, for example, names its case "After1000ms".
INSTANTIATE_TEST_SUITE_P(IntoTheClose, RelaunchDuringCloseTest, ::testing::Values(100, 1000, 5000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "After" + std::to_string(info.param) + "ms";
                         });
