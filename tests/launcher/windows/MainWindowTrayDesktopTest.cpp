#include <UiDesktopFixture.h>
#include <UiGolden.h>
#include <UiPresenter.h>
#include <UiRecorders.h>
#include <UiTrayHost.h>

#include "LauncherConstants.h"
#include "MainWindowProbe.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"
#include "support/MainWindowFixture.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <cairo.h>
#include <cstdlib>

using namespace DuiLib;

// The main window's notification-area icon in a real system tray (trayer) on a private X
// server, worked with the desktop's mouse (xdotool).
namespace {

const char kNoTrayLine[] = "no system tray runs on this desktop: the launcher is hidden without an icon; starting it "
                           "again brings its window back";

class MainWindowTrayDesktopTest : public CMainWindowStateTest, protected CUiDesktopSession {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CMainWindowStateTest::SetUp();
        m_savedCloseType = CGameCilentRuntime::GetInstance()->m_closeType;
        CGameCilentRuntime::GetInstance()->m_closeType = L"1";
        ASSERT_TRUE(StartDesktop(1600, 900));
    }
    void TearDown() override
    {
        if (!m_started) return;
        CGameCilentRuntime::GetInstance()->m_closeType = m_savedCloseType;
        CMainWindowStateTest::TearDown();
        UiStopProgram(m_tray);
        StopDesktop();
    }
    // False, with the test skipped, when no tray comes up: the test then ends.
    bool StartTray()
    {
        std::string why;
        m_tray = UiStartTrayHost(*this, &why);
        if (m_tray < 0) [&] { GTEST_SKIP() << why; }();
        return m_tray >= 0;
    }
    // The main window on the screen, painted.
    HWND OpenShown()
    {
        HWND main = Open();
        EXPECT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > 0; }));
        return main;
    }
    // The icon's X window once the tray has taken it in (its parent is the tray's) and
    // laid it out: a tray places and sizes a new icon after it has docked it.
    unsigned long DockedIcon(HWND main)
    {
        unsigned long icon = 0;
        bool docked = PumpUntil(
            [&] {
                icon = UiTrayHostIconWindow(main, 1);
                unsigned long parent = icon != 0 ? UiParentWindow(m_display, icon) : 0;
                return parent != 0 && parent != DefaultRoot() && IsOnScreen(icon);
            },
            10000);
        if (!docked) return 0;
        SIZE size{0, 0}, last{-1, -1};
        POINT at{-1, -1}, was{-2, -2};
        PumpUntil(
            [&] {
                was = at;
                last = size;
                PumpUntil([] { return false; }, 200);
                at = ScreenPointOf(icon, 0, 0, &size);
                return at.x == was.x && at.y == was.y && size.cx == last.cx && size.cy == last.cy && size.cx > 1;
            },
            10000);
        return icon;
    }
    // The screen point of (dx, dy) in the X window id, and its size.
    POINT ScreenPointOf(unsigned long id, int dx, int dy, SIZE* size = nullptr)
    {
        POINT p{-1, -1};
        Display* x = XOpenDisplay(m_display.c_str());
        if (x == nullptr) return p;
        ::Window child = 0;
        int px = 0, py = 0;
        XTranslateCoordinates(x, id, DefaultRootWindow(x), dx, dy, &px, &py, &child);
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, id, &attributes);
        XCloseDisplay(x);
        if (size != nullptr) *size = SIZE{attributes.width, attributes.height};
        return POINT{px, py};
    }
    unsigned long DefaultRoot()
    {
        Display* x = XOpenDisplay(m_display.c_str());
        if (x == nullptr) return 0;
        unsigned long root = DefaultRootWindow(x);
        XCloseDisplay(x);
        return root;
    }
    bool ClickIcon(unsigned long icon, int button)
    {
        POINT at = ScreenPointOf(icon, 8, 8);
        std::string x = std::to_string(at.x), y = std::to_string(at.y);
        return XdoTool({"mousemove", std::to_string(at.x + 1), y}) && XdoTool({"mousemove", "--sync", x, y}) &&
               XdoTool({"click", std::to_string(button)});
    }
    bool HideByTheCloseButton(HWND main)
    {
        RECT rc = m_driver->Find(main, L"closebtn")->GetPos();
        RECT wr;
        GetWindowRect(main, &wr);
        return ClickAt(wr.left + (rc.left + rc.right) / 2, wr.top + (rc.top + rc.bottom) / 2) &&
               PumpUntil([&] { return !IsWindowVisible(main); });
    }
    size_t LogLines(const std::string& message) const
    {
        size_t count = 0;
        for (const CLogLine& line : m_folder->Log()) count += line.message == message;
        return count;
    }

    bool m_started = false;
    pid_t m_tray = -1;
    std::wstring m_savedCloseType;
};

} // namespace

TEST_F(MainWindowTrayDesktopTest, IconDocksInTheTrayAndItsClickBringsTheHiddenWindowBack)
{
    if (!StartTray()) return;
    HWND main = OpenShown();
    unsigned long icon = DockedIcon(main);
    ASSERT_NE(0u, icon) << "the icon was not docked in the tray";
    // Drawn from the launcher's icon at the tray's size, not left empty.
    cairo_surface_t* shot = Screenshot();
    ASSERT_NE(nullptr, shot);
    SIZE size{0, 0};
    POINT at = ScreenPointOf(icon, 0, 0, &size);
    std::vector<uint32_t> colours;
    ASSERT_GT(size.cx, 8);
    for (int py = at.y; py < at.y + size.cy; py += 2) {
        for (int px = at.x; px < at.x + size.cx; px += 2) colours.push_back(PixelAt(shot, px, py) & 0xFFFFFF);
    }
    cairo_surface_destroy(shot);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4) << "the icon shows no picture";

    unsigned long id = UiPresentedNativeWindow(main);
    ASSERT_TRUE(HideByTheCloseButton(main));
    EXPECT_TRUE(PumpUntil([&] { return !IsOnScreen(id); }));
    EXPECT_EQ(0u, LogLines(kNoTrayLine));

    ASSERT_TRUE(ClickIcon(icon, 1));
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE && IsOnScreen(UiPresentedNativeWindow(main)); }));
    EXPECT_FALSE(m_quitSeen);
}

// The pointer resting on the icon of the launcher hidden in the tray shows its tip, the
// game's title, beside the pointer and drawn with its text; the pointer leaving it takes
// the tip away.
TEST_F(MainWindowTrayDesktopTest, ThePointerOnTheIconShowsItsTipAndLeavingItHidesIt)
{
    if (!StartTray()) return;
    HWND main = OpenShown();
    unsigned long icon = DockedIcon(main);
    ASSERT_NE(0u, icon) << "the icon was not docked in the tray";
    ASSERT_TRUE(HideByTheCloseButton(main));
    EXPECT_TRUE(PumpUntil([&] { return !IsOnScreen(UiPresentedNativeWindow(main)); }));
    POINT at{0, 0};
    unsigned long tip = 0;
    // The pointer comes onto the icon from above; again, should the tray still have moved it.
    for (int attempt = 0; attempt < 3 && tip == 0; ++attempt) {
        at = ScreenPointOf(icon, 8, 8);
        ASSERT_TRUE(XdoTool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y - 300)}));
        ASSERT_TRUE(XdoTool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)}));
        PumpUntil(
            [&] {
                tip = UiTrayHostTipWindow();
                return tip != 0 && IsOnScreen(tip);
            },
            5000);
    }
    ASSERT_NE(0u, tip) << "no tip came up over the icon";
    EXPECT_EQ(WStringToUtf8(kGameTitle), CUiXWindowFacts::Text(m_display, tip, "_NET_WM_NAME"));
    CUiXGeometry place;
    ASSERT_TRUE(CUiXWindowFacts::Geometry(m_display, tip, &place));
    EXPECT_LE(std::abs(place.x - at.x), 400) << "the tip is not beside the pointer";
    EXPECT_LE(std::abs(place.y - at.y), 100) << "the tip is not beside the pointer";
    // Its text drawn: dark glyphs on its light ground.
    EXPECT_TRUE(PumpUntil([&] {
        cairo_surface_t* shot = Screenshot();
        if (shot == nullptr) return false;
        int dark = 0;
        for (int py = place.y + 2; py < place.y + place.height - 2; ++py) {
            for (int px = place.x + 2; px < place.x + place.width - 2; ++px)
                dark += (PixelAt(shot, px, py) & 0xFF) < 0x60;
        }
        cairo_surface_destroy(shot);
        return dark > 20;
    })) << "the tip shows no text";

    ASSERT_TRUE(XdoTool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y - 300)}));
    EXPECT_TRUE(PumpUntil([&] { return UiTrayHostTipWindow() == 0 && !IsOnScreen(tip); }));
}

TEST_F(MainWindowTrayDesktopTest, RightClickOpensTheTrayMenuWhoseExitClosesTheLauncher)
{
    if (!StartTray()) return;
    HWND main = OpenShown();
    unsigned long icon = DockedIcon(main);
    ASSERT_NE(0u, icon);
    ASSERT_TRUE(HideByTheCloseButton(main));
    ASSERT_TRUE(ClickIcon(icon, 3));
    HWND menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        menu = FindWindowW(L"CTrayWnd", nullptr);
        return menu != nullptr && UiPresenterStats(menu).paints > 0 && IsOnScreen(UiPresentedNativeWindow(menu));
    }));
    // Its lower-right corner at the mouse, which is on the icon at the screen's right
    // edge: the menu stays on the screen.
    POINT mouse = ScreenPointOf(icon, 8, 8);
    RECT wr;
    GetWindowRect(menu, &wr);
    EXPECT_EQ(1600, wr.right);
    EXPECT_LE(wr.left, mouse.x);
    EXPECT_EQ(mouse.y, wr.bottom);

    RECT exit = m_driver->Find(menu, L"menu_exit")->GetPos();
    ASSERT_TRUE(ClickAt(wr.left + (exit.left + exit.right) / 2, wr.top + (exit.top + exit.bottom) / 2));
    EXPECT_TRUE(PumpUntil([&] { return m_quitSeen; }, 10000));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(menu));
    EXPECT_TRUE(Window()->m_closeRequested);
}

TEST_F(MainWindowTrayDesktopTest, ARestartedTrayTakesTheIconAgain)
{
    if (!StartTray()) return;
    HWND main = OpenShown();
    unsigned long icon = DockedIcon(main);
    ASSERT_NE(0u, icon);
    // The tray quits: the icon waits off the screen; the next tray docks it.
    UiStopProgram(m_tray);
    m_tray = -1;
    EXPECT_TRUE(PumpUntil([&] { return !UiTrayHostHasTray() && !IsOnScreen(icon); }));
    EXPECT_FALSE(UiTrayIconHasHost(main, 1));
    if (!StartTray()) return;
    EXPECT_EQ(icon, DockedIcon(main));
    EXPECT_TRUE(UiTrayIconHasHost(main, 1));
}

TEST_F(MainWindowTrayDesktopTest, WithoutATrayTheCloseStillHidesAndTheLogSaysSoOnce)
{
    ASSERT_EQ(0u, UiTrayOwner(m_display));
    HWND main = OpenShown();
    ASSERT_TRUE(UiTrayHostShows(main, 1));
    EXPECT_FALSE(UiTrayIconHasHost(main, 1));
    ASSERT_TRUE(HideByTheCloseButton(main));
    EXPECT_EQ(1u, UiTrayIcons().size());
    EXPECT_TRUE(PumpUntil([&] { return LogLines(kNoTrayLine) == 1; }));
    // Brought back (as a second start does) and closed again: the log has said it.
    PostMessageW(main, WM_TRAY_MENU_COMMAND, 2, 0);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE; }));
    PumpUntil([&] { return IsOnScreen(UiPresentedNativeWindow(main)); });
    ASSERT_TRUE(HideByTheCloseButton(main));
    EXPECT_EQ(1u, LogLines(kNoTrayLine));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(m_quitSeen);
}
