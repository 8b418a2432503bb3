#include <UiDesktopFixture.h>
#include <UiIconImage.h>
#include <UiPresenter.h>
#include <cairo.h>

#include "LauncherConstants.h"
#include "MainWindowProbe.h"
#include "StringUtil.h"

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

using namespace DuiLib;

// The main window as a window manager (openbox on a private X server) sees it: what it is
// told of the window and what it does with it, looked at as xprop looks.
namespace {

class MainWindowManagerTest : public CMainWindowStateTest, protected CUiDesktopSession {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (missing.empty() && WithWindowManager()) missing = CUiWindowManager::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CMainWindowStateTest::SetUp();
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1600, 900));
        if (WithWindowManager()) ASSERT_TRUE(m_windowManager.Start(m_display));
        m_main = Open();
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(); }, 10000));
        m_id = UiPresentedNativeWindow(m_main);
    }
    void TearDown() override
    {
        if (!m_started) return;
        CMainWindowStateTest::TearDown();
        m_windowManager.Stop();
        StopDesktop();
    }
    virtual bool WithWindowManager() const { return true; }

    bool OnScreen() { return UiPresenterStats(m_main).paints > 0 && IsOnScreen(UiPresentedNativeWindow(m_main)); }
    std::vector<long> Cardinals(const char* name) const { return CUiXWindowFacts::Cardinals(m_display, m_id, name); }
    // The window's ICCCM state: 1 normal, 3 iconic; 0 while no window manager set one.
    long WmState() const
    {
        std::vector<long> state = Cardinals("WM_STATE");
        return state.empty() ? 0 : state[0];
    }
    bool Hidden() const
    {
        std::vector<std::string> state = CUiXWindowFacts::Atoms(m_display, m_id, "_NET_WM_STATE");
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") != state.end();
    }
    POINT ScreenPoint(const wchar_t* name) const
    {
        RECT rc = m_driver->Find(m_main, name)->GetPos();
        POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ClientToScreen(m_main, &p);
        return p;
    }
    // Iconified for the kit and for the window manager, and off the screen.
    bool Iconified() { return ::IsIconic(m_main) && WmState() == 3 && Hidden() && !IsOnScreen(m_id); }
    bool Restored()
    {
        return !::IsIconic(m_main) && ::IsWindowVisible(m_main) && WmState() == 1 && !Hidden() && IsOnScreen(m_id);
    }

    CUiWindowManager m_windowManager;
    HWND m_main = nullptr;
    unsigned long m_id = 0;
    bool m_started = false;
};

class MainWindowWithoutManagerTest : public MainWindowManagerTest {
protected:
    bool WithWindowManager() const override { return false; }
};

std::string ProgramName()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
    return exe.substr(exe.rfind('/') + 1);
}

} // namespace

TEST_F(MainWindowManagerTest, WindowDrawsItsOwnFrameAndCarriesItsIconClassAndTitle)
{
    // The window manager tells what it added around the window once it manages it.
    ASSERT_TRUE(PumpUntil([&] { return !Cardinals("_NET_FRAME_EXTENTS").empty(); }, 10000));
    EXPECT_EQ((std::vector<long>{0, 0, 0, 0}), Cardinals("_NET_FRAME_EXTENTS"));
    CUiXGeometry own, frame;
    ASSERT_TRUE(CUiXWindowFacts::Geometry(m_display, m_id, &own));
    ASSERT_TRUE(CUiXWindowFacts::Geometry(m_display, CUiXWindowFacts::Frame(m_display, m_id), &frame));
    RECT rc{};
    ::GetWindowRect(m_main, &rc);
    EXPECT_EQ(rc.right - rc.left, own.width);
    EXPECT_EQ(rc.bottom - rc.top, own.height);
    for (auto [a, b] : {std::pair{frame.x, own.x}, std::pair{frame.y, own.y}, std::pair{frame.width, own.width},
                        std::pair{frame.height, own.height}}) {
        EXPECT_EQ(a, b);
    }

    // The program's icon: width, height, then its pixels as 0xAARRGGBB.
    std::vector<long> icon = Cardinals("_NET_WM_ICON");
    cairo_surface_t* resource = UiLoadIconResource(kLauncherIconId, kWindowIconSize);
    ASSERT_NE(nullptr, resource);
    const int width = cairo_image_surface_get_width(resource), height = cairo_image_surface_get_height(resource);
    ASSERT_EQ(static_cast<size_t>(2 + width * height), icon.size());
    EXPECT_EQ(width, icon[0]);
    EXPECT_EQ(height, icon[1]);
    // Where the picture is opaque the desktop gets its colour as it is.
    cairo_surface_flush(resource);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(resource));
    const int stride = cairo_image_surface_get_stride(resource) / 4;
    int opaque = 0;
    for (int i = 0; i < width * height; ++i) {
        const uint32_t p = pixels[(i / width) * stride + i % width];
        if ((p >> 24) != 0xFF) continue;
        ++opaque;
        EXPECT_EQ(p, static_cast<uint32_t>(icon[2 + i]) & 0xFFFFFFFFu) << "pixel " << i;
        if (opaque > 50) break;
    }
    EXPECT_GT(opaque, 0);
    cairo_surface_destroy(resource);

    // Named after the program, with the window's own title.
    const std::string name = ProgramName();
    EXPECT_EQ(name + '\0' + name + '\0', CUiXWindowFacts::Text(m_display, m_id, "WM_CLASS"));
    wchar_t title[256] = {};
    ::GetWindowTextW(m_main, title, 256);
    EXPECT_FALSE(std::wstring(title).empty());
    EXPECT_EQ(WStringToUtf8(title), CUiXWindowFacts::Text(m_display, m_id, "_NET_WM_NAME"));
}

TEST_F(MainWindowManagerTest, MinimiseGoesThroughTheWindowManagerAndRestoresFromEitherSide)
{
    ASSERT_TRUE(PumpUntil([&] { return WmState() == 1; }, 10000));
    // The skin's minimise button; the desktop brings the window back (a taskbar's click).
    ASSERT_TRUE(ClickAt(ScreenPoint(L"minbtn").x, ScreenPoint(L"minbtn").y));
    EXPECT_TRUE(PumpUntil([&] { return Iconified(); }, 10000));
    ASSERT_TRUE(XdoTool({"windowactivate", std::to_string(m_id)}));
    EXPECT_TRUE(PumpUntil([&] { return Restored(); }, 10000));

    // The program minimises, and restores it itself (a second start, the tray icon).
    ::ShowWindow(m_main, SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return Iconified(); }, 10000));
    ::ShowWindow(m_main, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return Restored(); }, 10000));
    EXPECT_FALSE(m_quitSeen);
}

// With nobody to iconify it, a minimised window leaves the screen until it is restored.
TEST_F(MainWindowWithoutManagerTest, MinimisedWindowLeavesTheScreenUntilRestored)
{
    ASSERT_TRUE(ClickAt(ScreenPoint(L"minbtn").x, ScreenPoint(L"minbtn").y));
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(m_main) && !IsOnScreen(m_id); }, 10000));
    ::ShowWindow(m_main, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return !::IsIconic(m_main) && IsOnScreen(m_id); }, 10000));
}
