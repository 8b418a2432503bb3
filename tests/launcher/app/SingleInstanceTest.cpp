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

// What a second copy (the real program in a folder of its own) did, from its exit, its
// log and its own collector.
void ExpectSecondCopyRun(CLauncherInstall& second, const CChildResult& run, const std::string& lastMessage)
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

// How the first copy's window was left, and how the second copy finds it.
struct CFirstWindowCase {
    const char* name;
    int show;    // what the first copy's window went through
    bool iconic; // minimised before the second copy came
};

class SingleInstanceTest : public CInProcessLauncherTest, public ::testing::WithParamInterface<CFirstWindowCase> {};

} // namespace

TEST_P(SingleInstanceTest, SecondCopyBringsBackTheFirstCopysWindowAndExitsWithZero)
{
    const CFirstWindowCase& c = GetParam();
    ASSERT_TRUE(Start());
    HWND window = MainWindow();
    ShowWindow(window, c.show);
    ASSERT_EQ(c.iconic, IsIconic(window) != FALSE);
    if (!c.iconic) ASSERT_FALSE(IsWindowVisible(window));

    CLauncherInstall second(m_box.Root(), "second");
    const CChildResult run = second.Run();
    m_driver->PumpUntilIdle();
    ExpectSecondCopyRun(second, run, "Find Window,Let it SW_SHOW");
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window, GetForegroundWindow());
}

INSTANTIATE_TEST_SUITE_P(FirstWindow, SingleInstanceTest,
                         ::testing::Values(CFirstWindowCase{"minimised", SW_MINIMIZE, true},
                                           CFirstWindowCase{"hidden", SW_HIDE, false}),
                         [](const ::testing::TestParamInfo<CFirstWindowCase>& info) { return info.param.name; });

// Both copies are the real program: the first shows its window, the second finds it.
TEST(SingleInstanceProcessTest, SecondProgramFindsTheWindowOfTheFirstProgram)
{
    CSandbox box;
    CLauncherInstall first(box.Root(), "first");
    CBackgroundProcess& running = first.Launch();
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = FindWindowW(L"CGameLauncherWnd", kTitle);
            return window != nullptr && IsWindowVisible(window) && first.folder.LogHas("主界面初始化完成，显示主窗口");
        },
        60000))
        << "the first launcher did not show its window";

    CLauncherInstall second(box.Root(), "second");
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
    CLauncherInstall second(box.Root(), "second");
    const CChildResult run = second.Run();
    ExpectSecondCopyRun(second, run, "Cant find old Window");
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
