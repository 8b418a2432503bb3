#include "support/InProcessLauncher.h"
#include "support/LauncherTestKit.h"
#include "main/CGameLauncherWnd.h"

#include <ChildProcess.h>
#include <WinSync.h>
#include <WinUser.h>

#include <algorithm>

namespace {

const wchar_t kTitle[] = L"Korvath Reign";
const std::vector<std::string> kSecondCopyEvents = {"launcher_mainInterface.start_launcher.begin_play",
                                                    "launcher_mainInterface.start_launcher.error_already_exists"};

// A second copy of the launcher, the real program in a folder of its own, with its own
// collector; what it did is in its log and its collector.
class CSecondCopy {
public:
    explicit CSecondCopy(const std::string& root) : folder(root, "second")
    {
        collector.Start();
        folder.WriteSettings(&collector);
    }
    CChildResult Run() { return RunChild({folder.Program()}, {}, "", 60000); }

    testsupport::CEventCollector collector;
    CLauncherFolder folder;
};

void ExpectSecondCopyRun(CSecondCopy& second, const CChildResult& run, const std::string& lastMessage)
{
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0, run.exitCode) << run.err;
    const std::vector<CLogLine> log = second.folder.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(kLogStartBanner, log.front().message);
    EXPECT_EQ("InitLog", log.front().function);
    EXPECT_EQ(lastMessage, log.back().message);
    EXPECT_EQ("wWinMain", log.back().function);
    EXPECT_TRUE(second.folder.LogHas("ERROR_ALREADY_EXISTS"));
    EXPECT_FALSE(second.folder.LogHas("创建主界面"));
    // Its posts were sent before it ended, and they are the only ones.
    std::vector<std::string> ids;
    for (const CEventPost& post : EventPosts(second.collector)) ids.push_back(post.eventId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(kSecondCopyEvents, ids);
}

class SingleInstanceTest : public CInProcessLauncherTest {};

} // namespace

TEST_F(SingleInstanceTest, SecondCopyRestoresTheMinimisedWindowOfTheFirstAndExitsWithZero)
{
    ASSERT_TRUE(Start());
    HWND window = MainWindow();
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));

    CSecondCopy second(m_box.Root());
    const CChildResult run = second.Run();
    m_driver->PumpUntilIdle();
    ExpectSecondCopyRun(second, run, "Find Window,Let it SW_SHOW");
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window, GetForegroundWindow());
}

TEST_F(SingleInstanceTest, SecondCopyShowsTheHiddenWindowOfTheFirst)
{
    ASSERT_TRUE(Start());
    HWND window = MainWindow();
    ShowWindow(window, SW_HIDE); // as while the game runs
    ASSERT_FALSE(IsWindowVisible(window));

    CSecondCopy second(m_box.Root());
    const CChildResult run = second.Run();
    m_driver->PumpUntilIdle();
    ExpectSecondCopyRun(second, run, "Find Window,Let it SW_SHOW");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window, GetForegroundWindow());
}

// Both copies are the real program: the first shows its window, the second finds it.
TEST(SingleInstanceProcessTest, SecondProgramFindsTheWindowOfTheFirstProgram)
{
    CSandbox box;
    testsupport::CEventCollector collector;
    collector.Start();
    CLauncherFolder first(box.Root(), "first");
    first.WriteSettings(&collector);
    CBackgroundProcess running(first.Program(), {}, box.Root() + "/first.out");
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = FindWindowW(L"CGameLauncherWnd", kTitle);
            return window != nullptr && IsWindowVisible(window) && first.LogHas("主界面初始化完成，显示主窗口");
        },
        60000))
        << "the first launcher did not show its window";

    CSecondCopy second(box.Root());
    const CChildResult run = second.Run();
    ExpectSecondCopyRun(second, run, "Find Window,Let it SW_SHOW");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(-1, running.WaitForExit(0)) << "the first launcher ended";
}

// The first copy holds the mutex but has no window yet.
TEST(SingleInstanceProcessTest, SecondProgramWithoutAWindowToFindLogsItAndExits)
{
    CSandbox box;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"GameClient_19503");
    ASSERT_NE(nullptr, mutex);
    CSecondCopy second(box.Root());
    const CChildResult run = second.Run();
    ExpectSecondCopyRun(second, run, "Cant find old Window");
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
