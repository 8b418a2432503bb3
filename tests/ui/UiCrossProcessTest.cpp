/*
 * Checks that a second process finds this process's window by class and title and brings it
 * forward. The fixture opens a CGameLauncherWnd window, and RunSecondCopy runs UI_WINDOW_PEER as a
 * child with that class and title. The child exits with 0 when it found the window and with 3 when
 * it did not.
 */
#include "ChildProcess.h"
#include "UiTestWindows.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace DuiLib;

namespace {

// Each case names its window uniquely, so that parallel test processes never meet.
std::string UniqueTitle(const char* what)
{
    // The process id makes the title differ between test processes running at the same time.
    return std::string("Korvath Reign ") + what + " " + std::to_string(getpid());
}

std::wstring Wide(const std::string& text)
{
    // Each byte is widened on its own, which holds for the plain ASCII titles UniqueTitle builds.
    return std::wstring(text.begin(), text.end());
}

class UiCrossProcessTest : public ::testing::Test {
protected:
    HWND Open(const std::string& title)
    {
        HWND hwnd = window.Create(nullptr, Wide(title).c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
        EXPECT_NE(hwnd, nullptr);
        driver.PumpUntilIdle();
        return hwnd;
    }
    // The second copy looks for the window and brings it back; then this copy handles
    // what it was sent.
    int RunSecondCopy(const std::string& title)
    {
        // The child is given 20 s before it counts as timed out.
        CChildResult result = RunChild({UI_WINDOW_PEER, "CGameLauncherWnd", title}, {}, "", 20000);
        EXPECT_FALSE(result.timedOut);
        // Pumping lets this window handle what the child sent before the case checks its state.
        driver.PumpUntilIdle();
        return result.exitCode;
    }
    CUITestDriver driver;
    CXmlWindow window{LR"(<Window size="300,200"><Control/></Window>)", L"CGameLauncherWnd"};
};

TEST_F(UiCrossProcessTest, SecondProcessFindsTheMinimisedMainWindowAndRestoresIt)
{
    std::string title = UniqueTitle("minimised");
    HWND hwnd = Open(title);
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwnd));
    EXPECT_EQ(RunSecondCopy(title), 0);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(UiCrossProcessTest, SecondProcessShowsAHiddenMainWindow)
{
    std::string title = UniqueTitle("hidden");
    HWND hwnd = Open(title);
    ShowWindow(hwnd, SW_HIDE);
    ASSERT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(RunSecondCopy(title), 0);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(UiCrossProcessTest, SecondProcessFindsNoWindowOfAnotherTitleOrOneThatIsGone)
{
    std::string title = UniqueTitle("gone");
    HWND hwnd = Open(title);
    // A title that differs only by a suffix is not found.
    EXPECT_EQ(RunSecondCopy(title + " else"), 3);
    DestroyWindow(hwnd);
    // Once the window is destroyed, the same title is no longer found.
    EXPECT_EQ(RunSecondCopy(title), 3);
}

} // namespace
