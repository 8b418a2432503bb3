#include <UiDesktopFixture.h>
#include <UiGolden.h>
#include <UiHooks.h>
#include <UiPresenter.h>
#include <UiRecorders.h>
#include <UiRender.h>
#include <cairo.h>

#include "MainWindowProbe.h"
#include "runtime/CGameCilentRuntime.h"
#include "support/MainWindowFixture.h"

#include <atomic>
#include <spawn.h>
#include <thread>

extern char** environ;

using namespace DuiLib;

// The real main window on a private X server, worked with the desktop's own mouse
// (xdotool) and looked at in screenshots (ImageMagick's import).
namespace {

class MainWindowDesktopTest : public CMainWindowStateTest, protected CUiDesktopSession {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        m_savedCloseType = runtime->m_closeType;
        m_savedReserve = runtime->m_reserveGameSwitch;
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1600, 900));
    }
    void TearDown() override
    {
        if (!m_started) return;
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_closeType = m_savedCloseType;
        runtime->m_reserveGameSwitch = m_savedReserve;
        CMainWindowStateTest::TearDown();
        StopDesktop();
    }

    // The window on the screen with button as its only main button.
    HWND OpenWith(const wchar_t* button)
    {
        HWND main = Open();
        EXPECT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > 0; }));
        EXPECT_TRUE(UiIsPresented(main));
        Window()->m_gameInfo.game_version = "2.0.0";
        Window()->m_gameInfo.game_exe = "bin\\Korvath.exe";
        Window()->ShowStateButton(m_driver->Find(main, button));
        m_driver->Find(main, button)->SetEnabled(true);
        int paints = UiPresenterStats(main).paints;
        EXPECT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > paints; }));
        return main;
    }
    // The screen point of (dx, dy) in the control called name; its centre by default.
    POINT ScreenPoint(HWND hwnd, const wchar_t* name, int dx = -1, int dy = -1)
    {
        RECT rc = m_driver->Find(hwnd, name)->GetPos();
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return POINT{wr.left + (dx < 0 ? (rc.left + rc.right) / 2 : rc.left + dx),
                     wr.top + (dy < 0 ? (rc.top + rc.bottom) / 2 : rc.top + dy)};
    }
    bool ClickAt(POINT p) { return CUiDesktopSession::ClickAt(p.x, p.y); }
    size_t ClickLines(const std::string& message) const
    {
        size_t count = 0;
        for (const CLogLine& line : m_folder->Log()) {
            if (line.function == "CGameLauncherWnd::OnClick" && line.message == message) ++count;
        }
        return count;
    }

    // The next window is real again: a new driver turns the presenter off.
    void Reopen()
    {
        Reset();
        // The window's end quit the loop; the next window starts on an empty queue.
        UiResetThreadState();
        m_driver = std::make_unique<CUITestDriver>();
        UiSetPresenterEnabled(true);
        m_quitSeen = false;
    }

    bool m_started = false;
    std::wstring m_savedCloseType;
    int m_savedReserve = 0;
};

// The share of the pixels of rc (client coordinates of a window at origin on the screen)
// where the screenshot and the offscreen render differ by more than the golden tolerance.
double DifferingShare(cairo_surface_t* screen, POINT origin, cairo_surface_t* render, const RECT& rc,
                      int tolerance = kGoldenChannelTolerance)
{
    long differing = 0, total = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            uint32_t a = PixelAt(screen, origin.x + x, origin.y + y), b = PixelAt(render, x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
                    tolerance) {
                    ++differing;
                    break;
                }
            }
            ++total;
        }
    }
    return total == 0 ? 1.0 : static_cast<double>(differing) / total;
}

POINT Origin(HWND hwnd)
{
    RECT wr;
    GetWindowRect(hwnd, &wr);
    return POINT{wr.left, wr.top};
}

} // namespace

TEST_F(MainWindowDesktopTest, ClickAtTheDownloadButtonReachesOnClickOnce)
{
    HWND main = OpenWith(L"btn_download");
    CGameCilentRuntime::GetInstance()->m_gameSavePath = L"C:\\Games\\QARTEX Game\\";
    Window()->m_isIdle = 1;
    // With nothing queued the download's start says so in the pop-up and closes the launcher.
    std::vector<std::wstring> popups;
    m_driver->AnswerNextModal([&](HWND popup) {
        popups.push_back(ControlLine(*m_driver, popup, L"lbMsg"));
        return m_driver->Click(popup, L"btnOk");
    });
    ASSERT_TRUE(ClickAt(ScreenPoint(main, L"btn_download")));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main); }, 10000));
    EXPECT_TRUE(PumpUntil([&] { return ClickLines("点击开始下载按钮") >= 1; }));
    EXPECT_EQ(1u, ClickLines("点击开始下载按钮"));
    EXPECT_EQ(1u, popups.size());
    EXPECT_EQ(0, Window()->m_isIdle);
}

TEST_F(MainWindowDesktopTest, HoverShowsTheHotPictureOfTheDownloadButtonOnScreen)
{
    HWND main = OpenWith(L"btn_download");
    CPaintManagerUI* pm = Window()->GetPaintManager();
    RECT button = m_driver->Find(main, L"btn_download")->GetPos();
    cairo_surface_t* normal = UiRenderManager(pm);
    cairo_surface_t* before = Screenshot();
    ASSERT_NE(nullptr, before);
    EXPECT_LT(DifferingShare(before, Origin(main), normal, button), 0.01);

    int paints = UiPresenterStats(main).paints;
    POINT p = ScreenPoint(main, L"btn_download", 20, 20);
    ASSERT_TRUE(XdoTool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}));
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > paints; }));
    cairo_surface_t* hot = UiRenderManager(pm);
    cairo_surface_t* after = Screenshot();
    ASSERT_NE(nullptr, after);
    // On the screen now: the render of the hot state, which is not the normal one.
    EXPECT_LT(DifferingShare(after, Origin(main), hot, button), 0.01);
    EXPECT_GT(DifferingShare(after, Origin(main), normal, button, 8), 0.5);
    // The repaint kept to the button.
    for (const RECT& rc : UiPresenterStats(main).lastRects) {
        EXPECT_TRUE(rc.left >= button.left && rc.top >= button.top && rc.right <= button.right &&
                    rc.bottom <= button.bottom);
    }
    for (cairo_surface_t* surface : {normal, before, hot, after}) cairo_surface_destroy(surface);
}

namespace {

// What the pop-up's answer does inside its modal loop: once the pop-up and the dimmed main
// window are on the screen it has a screenshot taken and then the pop-up's button clicked,
// both by a shell of its own, as the loop must keep running meanwhile.
struct PopUpStep {
    std::string display, shot;
    int mainPaints = 0;
    pid_t clicker = -1;
};

} // namespace

TEST_F(MainWindowDesktopTest, ReservationPopUpDimsTheMainWindowAndReturnsTheAnswer)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_reserveGameSwitch = 1;
    HWND main = OpenWith(L"btn_featuredown");
    Window()->SetReserveBtnText(L"Pre-registered");
    POINT probe = ScreenPoint(main, L"top_bar", 500, 20);
    cairo_surface_t* before = Screenshot();
    ASSERT_NE(nullptr, before);
    uint32_t bright = PixelAt(before, probe.x, probe.y);
    cairo_surface_destroy(before);

    PopUpStep step;
    step.display = m_display;
    step.shot = m_out + "/popup.png";
    step.mainPaints = UiPresenterStats(main).paints;
    HWND shown = nullptr;
    bool mainEnabled = true;
    m_driver->AnswerNextModal([&](HWND popup) {
        if (step.clicker < 0 && UiPresenterStats(popup).paints > 0 && UiPresenterStats(main).paints > step.mainPaints) {
            shown = popup;
            mainEnabled = IsWindowEnabled(main) != FALSE;
            POINT ok = ScreenPoint(popup, L"btnOk");
            std::string command = "import -display " + step.display + " -window root png24:" + step.shot +
                                  " && xdotool mousemove --sync " + std::to_string(ok.x) + " " + std::to_string(ok.y) +
                                  " && xdotool click 1";
            const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
            posix_spawnp(&step.clicker, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
        }
        return false;
    });
    CLoopWaker waker(main);
    bool clicked = ClickAt(ScreenPoint(main, L"btn_featuredown"));
    bool answered = PumpUntil([&] { return runtime->m_reserveGameSwitch == 0; }, 10000);
    waker.Stop();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(answered);
    ASSERT_GT(step.clicker, 0);
    int code = -1;
    EXPECT_TRUE(PumpUntil([&] { return Finished(step.clicker, &code); }));
    EXPECT_EQ(0, code);
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(L"Pre-register", std::wstring(m_driver->Find(main, L"btn_featuredown")->GetText().c_str()));
    EXPECT_FALSE(m_driver->Find(main, L"plugin_wnd")->IsVisible());

    cairo_surface_t* screen = cairo_image_surface_create_from_png(step.shot.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(screen));
    // The overlay is black at 60 %: 40 % of each channel shows through.
    uint32_t dimmed = PixelAt(screen, probe.x, probe.y);
    for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_NEAR(static_cast<int>((bright >> shift) & 0xFF) * 0.4, static_cast<int>((dimmed >> shift) & 0xFF), 3);
    }
    cairo_surface_destroy(screen);
}

TEST_F(MainWindowDesktopTest, CloseButtonRunsTheCloseProtocolOfTheCloseType)
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // "1" hides the launcher to the notification area.
    runtime->m_closeType = L"1";
    HWND main = OpenWith(L"btn_download");
    unsigned long id = UiPresentedNativeWindow(main);
    ASSERT_TRUE(IsOnScreen(id));
    ASSERT_TRUE(ClickAt(ScreenPoint(main, L"closebtn")));
    EXPECT_TRUE(PumpUntil([&] { return !IsOnScreen(id); }));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(1u, UiTrayIcons().size());
    EXPECT_TRUE(PumpUntil([&] { return ClickLines("点击关闭按钮") == 1; }));
    EXPECT_FALSE(m_quitSeen);

    // "2" closes it: the window goes and the loop ends.
    Reopen();
    runtime->m_closeType = L"2";
    main = OpenWith(L"btn_download");
    id = UiPresentedNativeWindow(main);
    ASSERT_TRUE(ClickAt(ScreenPoint(main, L"closebtn")));
    EXPECT_TRUE(PumpUntil([&] { return m_quitSeen; }));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsOnScreen(id));
    EXPECT_TRUE(Window()->m_closeRequested);
}

TEST_F(MainWindowDesktopTest, DesktopCloseRequestRunsTheCloseProtocol)
{
    HWND main = OpenWith(L"btn_download");
    unsigned long id = UiPresentedNativeWindow(main);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(SendCloseRequest(id));
    EXPECT_TRUE(PumpUntil([&] { return m_quitSeen; }));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_TRUE(Window()->m_closeRequested);
    EXPECT_EQ(1, Window()->m_downloadPaused.load());
}

TEST_F(MainWindowDesktopTest, ProgressMessageRepaintsOnlyTheControlsItChanged)
{
    HWND main = OpenWith(L"btn_stopdownload");
    CGameLauncherWnd* w = Window();
    // A download under way, as its start shows it, with one progress message handled.
    for (const wchar_t* name : {L"down_progress", L"label_speed_text", L"label_remind"})
        m_driver->Find(main, name)->SetVisible(true);
    PostMessageW(main, WM_GAME_DOWNLOAD_PROGRESS, 10, 0);
    int paints = UiPresenterStats(main).paints;
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > paints; }));
    ASSERT_EQ(L"10%", std::wstring(w->m_labelPercent->GetText().c_str()));

    // What the next message may change: the bar and the labels it writes (percent, speed,
    // remaining time), where they were and where they are afterwards.
    const wchar_t* const written[] = {L"down_progress", L"label_perent", L"label_speed", L"label_time"};
    std::vector<RECT> allowed;
    for (const wchar_t* name : written) allowed.push_back(m_driver->Find(main, name)->GetPos());
    paints = UiPresenterStats(main).paints;
    PostMessageW(main, WM_GAME_DOWNLOAD_PROGRESS, 42, 0);
    ASSERT_TRUE(PumpUntil([&] { return UiPresenterStats(main).paints > paints; }));
    EXPECT_EQ(L"42%", std::wstring(w->m_labelPercent->GetText().c_str()));
    for (const wchar_t* name : written) allowed.push_back(m_driver->Find(main, name)->GetPos());

    TPresenterStats stats = UiPresenterStats(main);
    ASSERT_FALSE(stats.lastRects.empty());
    RECT client;
    GetClientRect(main, &client);
    long outside = 0;
    for (const RECT& rc : stats.lastRects) {
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            for (LONG x = rc.left; x < rc.right; ++x) {
                bool inside = false;
                for (const RECT& a : allowed)
                    inside = inside || (x >= a.left && x < a.right && y >= a.top && y < a.bottom);
                if (!inside) ++outside;
            }
        }
    }
    EXPECT_EQ(0, outside) << "pixels repainted outside the changed controls";
    // The speed and time texts did not change here: only the bar and the percent.
    long barAndPercent = 0;
    for (const wchar_t* name : {L"down_progress", L"label_perent"}) {
        RECT rc = m_driver->Find(main, name)->GetPos();
        barAndPercent += (rc.right - rc.left) * (rc.bottom - rc.top);
    }
    EXPECT_LE(stats.lastPixels, barAndPercent);
    EXPECT_LT(stats.lastPixels, client.right * client.bottom / 100);
}

TEST_F(MainWindowDesktopTest, TypingIntoTheSettingsSpeedEditGivesTheText)
{
    HWND main = OpenWith(L"btn_download");
    PopUpStep step;
    std::wstring typed;
    bool closed = false;
    m_driver->AnswerNextModal([&](HWND dialog) {
        CControlUI* edit = m_driver->Find(dialog, L"edSpeedVal");
        if (edit == nullptr) return false;
        if (step.clicker < 0 && UiPresenterStats(dialog).paints > 0) {
            POINT p = ScreenPoint(dialog, L"edSpeedVal");
            std::string id = std::to_string(UiPresentedNativeWindow(dialog));
            std::string command = "xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                                  " && xdotool click 1 && xdotool windowfocus --sync " + id +
                                  " && xdotool key --repeat 6 BackSpace && xdotool type --delay 20 2048";
            const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
            posix_spawnp(&step.clicker, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
            return false;
        }
        int code = -1;
        if (step.clicker < 0 || !Finished(step.clicker, &code)) return false;
        step.clicker = 0;
        // What the desktop's keys left in the edit, before its loss of focus clamps it.
        typed = edit->GetText().c_str();
        closed = m_driver->Click(dialog, L"btnClose");
        return true;
    });
    CLoopWaker waker(main);
    bool clicked = ClickAt(ScreenPoint(main, L"setbtn"));
    bool answered = PumpUntil([&] { return closed; }, 15000);
    waker.Stop();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(answered);
    EXPECT_EQ(L"2048", typed);
}
