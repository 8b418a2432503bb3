#include "support/LauncherTestKit.h"

#include <DemoNetTry.h>
#include <Sandbox.h>
#include <UiDesktopFixture.h>
#include <gtest/gtest.h>
#include <tcp/CTcpListener.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <poll.h>

namespace fs = std::filesystem;

// The real launcher program started as a player starts it, on a private X server or
// without any desktop.
namespace {

const char kShown[] = "主界面初始化完成，显示主窗口";
const char kHeadless[] = "no desktop: the launcher runs without a window";

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountLines(const CLauncherFolder& folder, const std::string& message)
{
    const std::vector<std::string> messages = folder.LogMessages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

// An X display name that no server on this machine has.
std::string AbsentDisplay()
{
    for (int number = 917;; ++number) {
        const std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return ":" + n;
    }
}

// The X ids of the viewable top-level windows of display with the launcher's title.
std::vector<unsigned long> VisibleLauncherWindows(const std::string& display)
{
    std::vector<unsigned long> ids;
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return ids;
    // A window that goes meanwhile is no error of the test's.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(x, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name) == "Korvath Reign" && XGetWindowAttributes(x, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable)
                    ids.push_back(children[i]);
                XFree(name);
            }
        }
        if (children != nullptr) XFree(children);
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return ids;
}

// What happens to the top-level windows of one X server, in order, as its own client
// sees it (creation, placement, mapping, unmapping, destruction).
class CXWindowLog {
public:
    struct Event {
        int type;
        unsigned long window;
        int x, y, width, height;
        std::string name; // of a mapped window
    };

    bool Start(const std::string& display)
    {
        m_display = XOpenDisplay(display.c_str());
        if (m_display == nullptr) return false;
        // A window that goes before its name is read is no error of the test's.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    ~CXWindowLog()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    void Run()
    {
        pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
        while (!m_stop) {
            if (XPending(m_display) == 0) {
                poll(&wait, 1, 20);
                continue;
            }
            XEvent e;
            XNextEvent(m_display, &e);
            Event event{e.type, 0, 0, 0, 0, 0, std::string()};
            switch (e.type) {
            case CreateNotify:
                event = {e.type,
                         e.xcreatewindow.window,
                         e.xcreatewindow.x,
                         e.xcreatewindow.y,
                         e.xcreatewindow.width,
                         e.xcreatewindow.height};
                break;
            case ConfigureNotify:
                event = {e.type,         e.xconfigure.window, e.xconfigure.x,
                         e.xconfigure.y, e.xconfigure.width,  e.xconfigure.height};
                break;
            case MapNotify: {
                event.window = e.xmap.window;
                char* name = nullptr;
                if (XFetchName(m_display, event.window, &name) != 0 && name != nullptr) {
                    event.name = name;
                    XFree(name);
                }
                break;
            }
            case UnmapNotify:
                event.window = e.xunmap.window;
                break;
            case DestroyNotify:
                event.window = e.xdestroywindow.window;
                break;
            default:
                continue;
            }
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(event);
        }
    }

    Display* m_display = nullptr;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<Event> m_events;
    std::thread m_thread;
};

class LauncherDesktopStartTest : public ::testing::Test, protected CUiDesktopSession {
protected:
    void SetUp() override
    {
        const std::string missing = MissingTool();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        ASSERT_TRUE(StartDesktop(1600, 900));
        m_started = true;
    }
    void TearDown() override
    {
        if (m_started) StopDesktop();
    }

    CSandbox m_box;
    bool m_started = false;
};

} // namespace

TEST_F(LauncherDesktopStartTest, UnreachableDisplayEndsWithItsReasonAndTheNextStartShowsTheWindow)
{
    CLauncherInstall install(m_box.Root(), "launcher");
    const std::string display = AbsentDisplay();
    const std::string output = m_box.Root() + "/unreachable.out";
    {
        CBackgroundProcess unreachable(install.folder.Program(), {"DISPLAY=" + display}, output);
        ASSERT_EQ(0, unreachable.WaitForExit(30000)) << "the launcher without its display did not end";
    }
    const std::string reason = "the X display \"" + display + "\" cannot be opened";
    const std::vector<std::string> messages = install.folder.LogMessages();
    const auto line =
        std::find_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(reason, 0) == 0; });
    ASSERT_NE(messages.end(), line) << "no reason in the log";
    EXPECT_NE(std::string::npos, line->find("; the launcher ends")) << *line;
    EXPECT_NE(std::string::npos, FileText(output).find(reason)) << "no reason on standard error";
    EXPECT_FALSE(install.folder.LogHas("创建主界面"));
    EXPECT_EQ(kLogStartBanner, messages.front());

    // Nothing of it holds the next start back.
    CBackgroundProcess& next = install.Launch();
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas(kShown); }, 60000));
    EXPECT_FALSE(install.folder.LogHas("ERROR_ALREADY_EXISTS"));
    EXPECT_TRUE(WaitUntil([&] { return VisibleLauncherWindows(m_display).size() == 1; }, 20000));
    EXPECT_EQ(-1, next.WaitForExit(0));
}

// From its first map to its close the main window is one X window, first mapped where
// CenterWindow puts it (centred on the work area, which is the whole screen here).
TEST_F(LauncherDesktopStartTest, MainWindowIsOneXWindowFirstMappedCentred)
{
    CXWindowLog xlog;
    ASSERT_TRUE(xlog.Start(m_display));
    CLauncherInstall install(m_box.Root(), "launcher");
    // As on a player's desktop, where nothing turns SDL's accelerated window surface off.
    install.process = std::make_unique<CBackgroundProcess>(install.folder.Program(),
                                                           std::vector<std::string>{"SDL_FRAMEBUFFER_ACCELERATION"},
                                                           install.folder.Dir() + "/output.txt");
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas(kShown); }, 60000));
    std::vector<unsigned long> visible;
    ASSERT_TRUE(WaitUntil([&] { return (visible = VisibleLauncherWindows(m_display)).size() == 1; }, 20000));
    const unsigned long id = visible[0];
    // The start's own work (first paints, the first answers) has passed: the failed version
    // check's pop-up over the window is closed, then the window.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(IsOnScreen(id)) << "the main window's X window was replaced";
    const size_t beforeClose = xlog.Events().size();
    for (const auto& e : xlog.Events()) {
        if (e.type == MapNotify && e.window != id && IsOnScreen(e.window)) SendCloseRequest(e.window);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            SendCloseRequest(id);
            return install.process->WaitForExit(500) == 0;
        },
        60000))
        << "the launcher did not close";

    const std::vector<CXWindowLog::Event> events = xlog.Events();
    std::set<unsigned long> mapped;
    for (const auto& e : events)
        if (e.type == MapNotify && e.name == "Korvath Reign") mapped.insert(e.window);
    EXPECT_EQ(std::set<unsigned long>{id}, mapped) << "the main window was shown as more than one X window";

    CXWindowLog::Event at{};
    size_t maps = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const CXWindowLog::Event& e = events[i];
        if (e.window != id) continue;
        if ((e.type == CreateNotify || e.type == ConfigureNotify) && maps == 0) at = e;
        if (e.type == MapNotify && ++maps == 1) {
            EXPECT_EQ((1600 - at.width) / 2, at.x) << "first mapped off centre";
            EXPECT_EQ((900 - at.height) / 2, at.y) << "first mapped off centre";
            EXPECT_GT(at.width, 100);
        }
        if ((e.type == UnmapNotify || e.type == DestroyNotify) && i < beforeClose)
            ADD_FAILURE() << "the main window went before its close";
    }
    EXPECT_EQ(1u, maps) << "the main window was hidden and shown again";
}

// The silent diagnosis of the stored probe list runs against targets that accept and never
// answer; the player closes the window while a probe waits on one. The program ends
// within 2 s of the close: the probe under way ends on the close, no further probe
// starts, and nothing of the shutdown waits for a server.
TEST_F(LauncherDesktopStartTest, CloseDuringASilentDiagnosisRunAgainstStalledTargetsEndsTheProgramWithinTwoSeconds)
{
    testsupport::CTcpListener stalled(true);
    stalled.Start();
    CXWindowLog xlog;
    ASSERT_TRUE(xlog.Start(m_display));
    CLauncherInstall install(m_box.Root(), "launcher");
    install.folder.WriteSettings(&install.collector, {"nettry_pass_phrase=" + std::string(kDemoNetTryPassPhrase)});
    // The configuration service is unreachable (the refused service base), so the stored
    // list is used: an HTTP probe, a TCP probe and a download, all on the stalled port.
    const std::string confFolder = m_box.Root() + "/home/Documents/QARTEX";
    fs::create_directories(confFolder);
    std::ofstream(confFolder + "/default.conf")
        << "[NET_TRY]\nNetTryData=" << BuildDemoNetTryCipher("19503", stalled.Url("https", ""), kDemoNetTryPassPhrase)
        << "\nSlentSwitch=1\n";
    // The time is the program's own: the leak scan that the sanitizer build runs at exit
    // (seconds on a busy machine) is left out; the program's other tests have it.
    install.process = std::make_unique<CBackgroundProcess>(install.folder.Program(),
                                                           std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"},
                                                           install.folder.Dir() + "/output.txt");
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas(kShown); }, 60000));
    std::vector<unsigned long> visible;
    ASSERT_TRUE(WaitUntil([&] { return (visible = VisibleLauncherWindows(m_display)).size() == 1; }, 20000));
    const unsigned long id = visible[0];
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas("进行静默拨测"); }, 60000)) << "no silent run";
    ASSERT_TRUE(stalled.WaitForAccepted(1, 20000)) << "no probe reached the stalled target";
    // The failed version check's pop-up goes first: a window under a modal one does not
    // close. Its owner takes the close only once the pop-up's loop has ended.
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas("launcher_mainInterface.download_error.show"); }, 20000));
    const auto popUps = [&] {
        std::set<unsigned long> shown;
        for (const auto& e : xlog.Events())
            if (e.type == MapNotify && e.window != id && IsOnScreen(e.window)) shown.insert(e.window);
        return shown;
    };
    ASSERT_TRUE(WaitUntil([&] { return !popUps().empty(); }, 20000)) << "no pop-up of the failed check";
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (unsigned long popUp : popUps()) SendCloseRequest(popUp);
            return popUps().empty();
        },
        20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(popUps().empty());
    ASSERT_EQ(-1, install.process->WaitForExit(0));
    const int acceptedAtClose = stalled.Accepted();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SendCloseRequest(id));
    const int status = install.process->WaitForExit(10000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(0, status);
    EXPECT_LE(seconds, 2.0);
    EXPECT_LE(stalled.Accepted(), acceptedAtClose + 1) << "probes went on after the close";
    // The close found a probe waiting on the stalled target and ended it.
    const std::vector<std::string> messages = install.folder.LogMessages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
        return m.rfind("transfer of " + stalled.Url("https", "/nettry/"), 0) == 0 &&
               m.find(" stopped by its owner or the launcher's close") != std::string::npos;
    }));
    EXPECT_TRUE(install.folder.LogHas(kLogEndBanner));
    EXPECT_FALSE(install.folder.LogHas("libcurl stays set up: workers still run"));
}

// Without any desktop the launcher runs on headless, and says so once.
TEST(LauncherHeadlessStartTest, WithoutADesktopTheLauncherRunsAndSaysOnceItHasNoWindow)
{
    CSandbox box;
    CLauncherInstall install(box.Root(), "launcher");
    install.process = std::make_unique<CBackgroundProcess>(install.folder.Program(),
                                                           std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY"},
                                                           install.folder.Dir() + "/output.txt");
    ASSERT_TRUE(WaitUntil([&] { return install.folder.LogHas(kShown); }, 60000));
    EXPECT_EQ(1u, CountLines(install.folder, kHeadless));
    EXPECT_EQ(-1, install.process->WaitForExit(0)) << "the headless launcher ended";
}
