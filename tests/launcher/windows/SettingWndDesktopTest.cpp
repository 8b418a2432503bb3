#include <UiDesktopFixture.h>
#include <UiGolden.h>
#include <UiPresenter.h>
#include <cairo.h>

#include "CNetTryHelp.h"
#include "MainWindowProbe.h"
#include "dialogs/CSettingWnd.h"
#include "runtime/CGameCilentRuntime.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;

// The settings dialog over the real main window on a private X server, with openbox as its
// window manager (true) or none, worked with the desktop's own mouse and keys (xdotool) and looked at in
// screenshots (ImageMagick's import).
namespace {

// What the desktop's user does while a modal loop runs: shell commands, one after the
// other, each once its condition holds; the loop keeps running meanwhile.
class CUserSteps {
public:
    explicit CUserSteps(CUiDesktopSession& session) : m_session(session) {}
    void Then(std::function<bool()> ready, std::function<std::string()> command)
    {
        m_steps.push_back(Step{std::move(ready), std::move(command)});
    }
    // Starts or follows the steps; true once the last one has ended, or one failed, or
    // a minute went by (m_failure then says which).
    bool Done()
    {
        if (m_deadline == std::chrono::steady_clock::time_point()) {
            m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        }
        if (m_running > 0) {
            int code = -1;
            if (!m_session.Finished(m_running, &code)) return false;
            m_running = -1;
            if (code != 0) m_failure = "step " + std::to_string(m_next) + " failed: " + m_command;
            ++m_next;
        }
        if (!m_failure.empty() || m_next == m_steps.size()) return true;
        if (std::chrono::steady_clock::now() > m_deadline) {
            m_failure = "step " + std::to_string(m_next) + " never became ready";
            return true;
        }
        if (!m_steps[m_next].ready()) return false;
        m_command = m_steps[m_next].command();
        m_running = m_session.Start({"sh", "-c", m_command});
        if (m_running < 0) m_failure = "no shell for " + m_command;
        return !m_failure.empty();
    }

    std::string m_failure;

private:
    struct Step {
        std::function<bool()> ready;
        std::function<std::string()> command;
    };
    CUiDesktopSession& m_session;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    pid_t m_running = -1;
    std::string m_command;
    std::chrono::steady_clock::time_point m_deadline;
};

// The shell command that clicks at the screen point p (see CUiDesktopSession::ClickAt).
std::string ClickCommand(POINT p)
{
    std::string x = std::to_string(p.x), y = std::to_string(p.y);
    return "xdotool mousemove " + std::to_string(p.x + 1) + " " + y + " && xdotool mousemove --sync " + x + " " + y +
           " && xdotool click 1";
}

// A compositor as far as the windows of a display can tell: the owner of the screen's
// compositing selection, for as long as it lives.
class CCompositorSelection {
public:
    explicit CCompositorSelection(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, XInternAtom(m_display, "_NET_WM_CM_S0", False), m_window, CurrentTime);
        XSync(m_display, False);
    }
    ~CCompositorSelection()
    {
        if (m_display == nullptr) return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    CCompositorSelection(const CCompositorSelection&) = delete;
    CCompositorSelection& operator=(const CCompositorSelection&) = delete;

private:
    Display* m_display;
    Window m_window = 0;
};

// The pixel value at (x, y) of the X window id, as its own depth holds it.
bool WindowPixel(const std::string& display, unsigned long id, int x, int y, unsigned long* pixel)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    XImage* image = XGetImage(connection, id, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image != nullptr) {
        *pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return image != nullptr;
}

// Of the pixels of area (screen coordinates) in both screenshots: the share where after is
// not before darkened to 40 % (black at 60 % over it), and the brightest channel of before.
struct CDimmedShare {
    double differing = 1.0;
    int brightest = 0;
};
CDimmedShare Darkened(cairo_surface_t* before, cairo_surface_t* after, const RECT& area)
{
    CDimmedShare result;
    long differing = 0, total = 0;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            const uint32_t b = PixelAt(before, x, y), a = PixelAt(after, x, y);
            bool off = false;
            for (int shift = 0; shift < 24; shift += 8) {
                const int bc = static_cast<int>((b >> shift) & 0xFF), ac = static_cast<int>((a >> shift) & 0xFF);
                result.brightest = std::max(result.brightest, bc);
                off = off || std::abs(ac - bc * 4 / 10) > 3;
            }
            differing += off ? 1 : 0;
            ++total;
        }
    }
    result.differing = total == 0 ? 1.0 : static_cast<double>(differing) / total;
    return result;
}

RECT Intersection(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

class SettingWndDesktopTest : public CMainWindowStateTest,
                              protected CUiDesktopSession,
                              public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (missing.empty() && GetParam()) missing = CUiWindowManager::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CMainWindowStateTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        m_speedLimit = runtime->m_speedLimit;
        m_language = runtime->m_language;
        m_closeType = runtime->m_closeType;
        runtime->m_speedLimit = L"0";
        runtime->m_language = L"en";
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1600, 900));
        if (GetParam()) ASSERT_TRUE(m_windowManager.Start(m_display));
        m_main = Open();
        ASSERT_TRUE(PumpUntil([&] { return OnScreen(m_main); }, 10000));
    }
    void TearDown() override
    {
        if (!m_started) return;
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_speedLimit = m_speedLimit;
        runtime->m_language = m_language;
        runtime->m_closeType = m_closeType;
        CNetTryHelp::GetInstance()->SetTargets({});
        CMainWindowStateTest::TearDown();
        m_windowManager.Stop();
        StopDesktop();
    }

    // Runs the dialog modally over the main window; answer is asked whenever the loop wakes
    // until it returns true, and closes the dialog.
    void Run(CSettingWnd& dialog, std::function<bool(HWND)> answer)
    {
        dialog.SetData(L"1.7.3", L"2.0.0", true, L"", L"", CurrentTimeMs());
        ASSERT_NE(nullptr, dialog.Create(m_main, L"Settings", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE));
        m_driver->AnswerNextModal(std::move(answer));
        CLoopWaker waker(m_main);
        dialog.ShowModal();
    }
    // Painted and shown by the desktop.
    bool OnScreen(HWND hwnd) { return UiPresenterStats(hwnd).paints > 0 && IsOnScreen(UiPresentedNativeWindow(hwnd)); }
    POINT Centre(HWND hwnd, const wchar_t* name) const
    {
        RECT rc = m_driver->Find(hwnd, name)->GetPos();
        POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ClientToScreen(hwnd, &p);
        return p;
    }
    static RECT WindowRect(HWND hwnd)
    {
        RECT rc{};
        ::GetWindowRect(hwnd, &rc);
        return rc;
    }
    // A screenshot taken by a shell of its own into path, for steps inside a modal loop.
    std::string ShotCommand(const std::string& path) const
    {
        return "import -display " + m_display + " -window root png24:" + path;
    }
    static cairo_surface_t* Load(const std::string& path) { return cairo_image_surface_create_from_png(path.c_str()); }

    CUiWindowManager m_windowManager;
    HWND m_main = nullptr;
    bool m_started = false;
    std::wstring m_speedLimit, m_language, m_closeType;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(WindowManager, SettingWndDesktopTest, ::testing::Values(false, true));

TEST_P(SettingWndDesktopTest, KeysReachTheSpeedFieldAfterTheLanguageDropDownCloses)
{
    CUserSteps user(*this);
    HWND shown = nullptr;
    user.Then([&] { return OnScreen(shown); }, [&] { return ClickCommand(Centre(shown, L"langChageCombox")); });
    user.Then(
        [&] {
            HWND drop = FindWindowW(L"DuiComboDropWnd", nullptr);
            return drop != nullptr && OnScreen(drop);
        },
        [&] {
            // The second language: lines of 32 pixels under the list's border.
            RECT drop = WindowRect(FindWindowW(L"DuiComboDropWnd", nullptr));
            return ClickCommand(POINT{(drop.left + drop.right) / 2, drop.top + 1 + 32 + 16});
        });
    user.Then([&] { return FindWindowW(L"DuiComboDropWnd", nullptr) == nullptr; },
              [&] { return ClickCommand(Centre(shown, L"edSpeedVal")) + " && xdotool type --delay 20 2048"; });
    std::wstring typed;
    int language = -1;
    std::chrono::steady_clock::time_point typedBy;
    CSettingWnd dialog;
    Run(dialog, [&](HWND d) {
        shown = d;
        if (!user.Done()) return false;
        // xdotool has sent the keys; the loop may not have read them all yet.
        typed = m_driver->Find(d, L"edSpeedVal")->GetText().c_str();
        if (typedBy == std::chrono::steady_clock::time_point()) {
            typedBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
        if (typed != L"2048" && std::chrono::steady_clock::now() < typedBy) return false;
        language = static_cast<CComboUI*>(m_driver->Find(d, L"langChageCombox"))->GetCurSel();
        return m_driver->Click(d, L"btnClose");
    });
    EXPECT_EQ("", user.m_failure);
    EXPECT_EQ(1, language);
    EXPECT_EQ(L"2048", typed);
}

// Without a compositor the transparent frames of the diagnosis question and of the
// diagnosis window show the settings dialog beneath them, darkened.
TEST_P(SettingWndDesktopTest, NetTestQuestionAndWindowShowTheSettingsDarkenedAround)
{
    CNetTryHelp::GetInstance()->SetTargets({{"127.0.0.1:1", 0}});
    const std::string plain = m_out + "/settings.png", question = m_out + "/question.png",
                      window = m_out + "/nettry.png";
    RECT settingsRect{}, questionRect{}, windowRect{};
    std::vector<std::string> failures;
    CUserSteps atSettings(*this), atQuestion(*this), atWindow(*this);
    HWND settings = nullptr, box = nullptr, netTry = nullptr;
    atSettings.Then([&] { return OnScreen(settings); }, [&] { return ShotCommand(plain); });
    atQuestion.Then([&] { return OnScreen(box); }, [&] { return ShotCommand(question); });
    atWindow.Then([&] { return OnScreen(netTry); }, [&] { return ShotCommand(window); });
    CSettingWnd dialog;
    Run(dialog, [&](HWND d) {
        settings = d;
        if (!atSettings.Done()) return false;
        settingsRect = WindowRect(d);
        m_driver->AnswerNextModal([&](HWND shown) {
            box = shown;
            if (!atQuestion.Done()) return false;
            questionRect = WindowRect(shown);
            return m_driver->Click(shown, L"btnOk");
        });
        m_driver->AnswerNextModal([&](HWND shown) {
            netTry = shown;
            if (!atWindow.Done()) return false;
            windowRect = WindowRect(shown);
            ::PostMessageW(shown, WM_CLOSE, 0, 0);
            return true;
        });
        EXPECT_TRUE(m_driver->Click(d, L"Btn_NetTry"));
        return m_driver->Click(d, L"btnClose");
    });
    for (const CUserSteps* steps : {&atSettings, &atQuestion, &atWindow}) EXPECT_EQ("", steps->m_failure);
    EXPECT_TRUE(m_driver->UnansweredModals().empty());

    cairo_surface_t* before = Load(plain);
    cairo_surface_t* withQuestion = Load(question);
    cairo_surface_t* withWindow = Load(window);
    if (cairo_surface_status(before) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(withQuestion) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(withWindow) == CAIRO_STATUS_SUCCESS) {
        // The question's frame is 160 pixels above its box, the window's 80 left of its panel.
        const RECT questionFrame = Intersection(
            RECT{questionRect.left, questionRect.top, questionRect.right, questionRect.top + 160}, settingsRect);
        const RECT windowFrame = Intersection(
            RECT{windowRect.left, windowRect.top + 20, windowRect.left + 80, windowRect.bottom - 20}, settingsRect);
        for (const auto& [after, frame] :
             {std::pair{withQuestion, questionFrame}, std::pair{withWindow, windowFrame}}) {
            ASSERT_LT(frame.left, frame.right);
            ASSERT_LT(frame.top, frame.bottom);
            CDimmedShare share = Darkened(before, after, frame);
            // The caption's text is there: black would not pass for it darkened.
            EXPECT_GT(share.brightest, 150);
            EXPECT_LT(share.differing, 0.01);
        }
    } else {
        ADD_FAILURE() << "a screenshot is missing";
    }
    for (cairo_surface_t* surface : {before, withQuestion, withWindow}) cairo_surface_destroy(surface);
}

// With a compositor the question's frame is translucent black for it to blend, on a
// visual with an alpha channel; its box stays opaque.
TEST_P(SettingWndDesktopTest, WithACompositorTheQuestionFrameIsTranslucentBlack)
{
    CCompositorSelection compositor(m_display);
    CNetTryHelp::GetInstance()->SetTargets({{"127.0.0.1:1", 0}});
    CUiXGeometry geometry;
    unsigned long frame = 0, inside = 0;
    bool read = false;
    CSettingWnd dialog;
    Run(dialog, [&](HWND d) {
        if (!OnScreen(d)) return false;
        m_driver->AnswerNextModal([&](HWND box) {
            if (!OnScreen(box)) return false;
            const unsigned long id = UiPresentedNativeWindow(box);
            read = CUiXWindowFacts::Geometry(m_display, id, &geometry) && WindowPixel(m_display, id, 40, 40, &frame) &&
                   WindowPixel(m_display, id, 400, 300, &inside);
            return m_driver->Click(box, L"btnCancel");
        });
        EXPECT_TRUE(m_driver->Click(d, L"Btn_NetTry"));
        return m_driver->Click(d, L"btnClose");
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(32, geometry.depth);
    // Black at 60 %, its colour premultiplied by its alpha as compositors take it.
    EXPECT_NEAR(0x99, static_cast<int>(frame >> 24), 1);
    EXPECT_EQ(0u, frame & 0xFFFFFF);
    EXPECT_EQ(0xFFu, inside >> 24);
}
