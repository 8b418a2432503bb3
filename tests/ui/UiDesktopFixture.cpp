#include "UiDesktopFixture.h"

#include "UIlib.h"
#include "UiHooks.h"
#include "UiPresenter.h"

#include <X11/Xlib.h>
#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string CUiDesktopSession::MissingTool()
{
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (!OnPath(tool)) return tool;
    }
    return "";
}

::testing::AssertionResult CUiDesktopSession::StartDesktop(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0) return ::testing::AssertionFailure() << "no pipe for Xvfb";
    // Xvfb writes the display number it chose to the descriptor given with -displayfd.
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A server resets whenever its last client leaves, and drops a client that connects
    // meanwhile: a test's short connections (a check of the tray's owner, a screenshot)
    // would then make a program it starts beside them fail to open the display.
    std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-noreset", "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Neither of the test's output streams: a test that dies must not leave its reader
    // waiting on the server.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawnp(&m_server, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        m_server = -1;
        return ::testing::AssertionFailure() << "Xvfb could not be started";
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    // Xvfb has no GL of its own: with SDL's GL-backed window surface, Mesa's software
    // driver is loaded and unloaded again before the leak report, which then cannot name
    // its blocks. The X11 framebuffer SDL falls back to shows the same pixels.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    UiSetPresenterEnabled(true);
    m_out = std::string(UI_RENDER_OUT) + "/desktop-" + number;
    std::filesystem::create_directories(m_out);
    // Without a session bus SDL's D-Bus client would start one (dbus-launch) through a fork
    // that, in a process whose other threads hold the sanitizer's allocator, never gets to
    // its exec: an address that does not answer keeps it from trying.
    m_setBusAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr;
    if (m_setBusAddress) setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_out + "/no-bus").c_str(), 1);
    return ::testing::AssertionSuccess();
}

void CUiDesktopSession::StopDesktop()
{
    UiResetThreadState();
    UiPresenterShutdown();
    UiSetPresenterEnabled(false);
    // The desktop gave the screen its size: the headless screen again for the cases after.
    UiSetScreen(1920, 1080, RECT{0, 0, 1920, 1040});
    unsetenv("DISPLAY");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    if (m_setBusAddress) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    m_setBusAddress = false;
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
        m_server = -1;
    }
}

pid_t CUiDesktopSession::Start(const std::vector<std::string>& argv)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

bool CUiDesktopSession::Finished(pid_t pid, int* code)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool CUiDesktopSession::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    MSG msg{};
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_quitSeen = true;
                return done();
            }
            if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CUiDesktopSession::XdoTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Start(argv);
    if (pid < 0) return false;
    int code = -1;
    bool ended = PumpUntil([&] { return Finished(pid, &code); }, 10000);
    // What xdotool did may end the loop before xdotool itself has ended.
    for (int i = 0; !ended && m_quitSeen && i < 2000; ++i) {
        ended = Finished(pid, &code);
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended && code == 0;
}

bool CUiDesktopSession::ClickAt(int x, int y)
{
    // xdotool's synchronous move waits for a motion, which never comes when the mouse is
    // already there: it first goes one pixel beside the point. The click is a command of
    // its own: chained after a move, xdotool sends it to the window under the mouse,
    // which fails when the click closes that window.
    std::string nx = std::to_string(x), ny = std::to_string(y);
    return XdoTool({"mousemove", std::to_string(x + 1), ny}) && XdoTool({"mousemove", "--sync", nx, ny}) &&
           XdoTool({"click", "1"});
}

cairo_surface_t* CUiDesktopSession::Screenshot()
{
    std::string path = m_out + "/screen.png";
    std::filesystem::remove(path);
    pid_t pid = Start({"import", "-display", m_display, "-window", "root", "png24:" + path});
    if (pid < 0) return nullptr;
    int code = -1;
    if (!PumpUntil([&] { return Finished(pid, &code); }, 10000) || code != 0) return nullptr;
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(shot);
        return nullptr;
    }
    return shot;
}

bool CUiDesktopSession::SendCloseRequest(unsigned long id)
{
    Display* display = XOpenDisplay(m_display.c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, id, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

bool CUiDesktopSession::IsOnScreen(unsigned long id)
{
    Display* display = XOpenDisplay(m_display.c_str());
    if (display == nullptr) return false;
    // A window that is gone is not on the screen; Xlib's own handler would end the process.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes{};
    bool viewable = XGetWindowAttributes(display, id, &attributes) != 0 && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return viewable;
}

void UiDesktop::SetUp()
{
    std::string missing = MissingTool();
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
    ASSERT_TRUE(StartDesktop());
}

void UiDesktop::TearDown()
{
    StopDesktop();
}

pid_t UiStartTrayHost(CUiDesktopSession& session, std::string* why)
{
    if (!OnPath("trayer")) {
        if (why != nullptr) *why = "trayer is not installed (scripts/deps installs it)";
        return -1;
    }
    pid_t pid = session.Start({"trayer", "--edge", "bottom", "--align", "right", "--height", "32", "--widthtype",
                               "request", "--SetDockType", "true"});
    if (pid < 0) {
        if (why != nullptr) *why = "trayer could not be started";
        return -1;
    }
    if (!session.PumpUntil([&] { return UiTrayOwner(session.m_display) != 0; }, 15000)) {
        UiStopProgram(pid);
        if (why != nullptr) *why = "trayer did not take the tray selection";
        return -1;
    }
    return pid;
}

void UiStopProgram(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

unsigned long UiTrayOwner(const std::string& display)
{
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return 0;
    Window owner = XGetSelectionOwner(x, XInternAtom(x, "_NET_SYSTEM_TRAY_S0", False));
    XCloseDisplay(x);
    return owner;
}

unsigned long UiParentWindow(const std::string& display, unsigned long id)
{
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return 0;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, id, &root, &parent, &children, &count) == 0) parent = 0;
    if (children != nullptr) XFree(children);
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return parent;
}

bool UiReadClipboard(CUiDesktopSession& session, std::string* text)
{
    if (!OnPath("xclip")) return false;
    std::string out = session.m_out + "/clipboard.txt";
    std::filesystem::remove(out);
    std::string command = "xclip -o -selection clipboard -target UTF8_STRING > '" + out + "'";
    pid_t pid = session.Start({"sh", "-c", command});
    if (pid < 0) return false;
    int code = -1;
    if (!session.PumpUntil([&] { return session.Finished(pid, &code); }, 10000)) {
        UiStopProgram(pid);
        return false;
    }
    if (code != 0) return false;
    FILE* file = fopen(out.c_str(), "rb");
    if (file == nullptr) return false;
    text->clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, n);
    fclose(file);
    return true;
}

namespace {

// A connection of its own to display for one question; errors about windows that are gone
// are answers, not the end of the test (Xlib's own handler would end the process).
class CXQuery {
public:
    explicit CXQuery(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~CXQuery()
    {
        if (m_display != nullptr) {
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
        XSetErrorHandler(m_previous);
    }
    CXQuery(const CXQuery&) = delete;
    CXQuery& operator=(const CXQuery&) = delete;

    Display* Get() const { return m_display; }
    // The property's items, each widened to a long as Xlib hands 32-bit items over.
    bool Property(unsigned long id, const char* name, Atom* type, int* format, std::vector<unsigned char>* bytes,
                  unsigned long* items)
    {
        if (m_display == nullptr) return false;
        Atom property = XInternAtom(m_display, name, False);
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, id, property, 0, 1 << 24, False, AnyPropertyType, type, format, &count,
                               &after, &data) != Success) {
            return false;
        }
        size_t unit = *format == 32 ? sizeof(long) : *format == 16 ? sizeof(short) : 1;
        if (data != nullptr) bytes->assign(data, data + count * unit);
        if (data != nullptr) XFree(data);
        *items = count;
        return *type != None;
    }

private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

bool ManagesScreen(const std::string& display)
{
    CXQuery query(display);
    if (query.Get() == nullptr) return false;
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    // A window manager that follows the desktop's conventions names its check window here.
    return query.Property(DefaultRootWindow(query.Get()), "_NET_SUPPORTING_WM_CHECK", &type, &format, &bytes, &items) &&
           items == 1;
}

// Whether the window manager of display takes a newly mapped window in before deadline.
// It names its check window before it reads its settings and manages the windows that are
// already there, and a window mapped in that time may stay unmapped for ever (a show
// then waits for it without end): a small window of our own is mapped, again each second
// while it is not taken, until the manager marks it as one of its own.
bool TakesNewWindows(const std::string& display, std::chrono::steady_clock::time_point deadline)
{
    CXQuery query(display);
    Display* x = query.Get();
    if (x == nullptr) return false;
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    bool taken = false;
    while (!taken && std::chrono::steady_clock::now() < deadline) {
        XUnmapWindow(x, probe);
        XMapWindow(x, probe);
        XSync(x, False);
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!taken && std::chrono::steady_clock::now() < retry) {
            Atom type = None;
            int format = 0;
            std::vector<unsigned char> bytes;
            unsigned long items = 0;
            taken = query.Property(probe, "WM_STATE", &type, &format, &bytes, &items) && items > 0;
            if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    XDestroyWindow(x, probe);
    return taken;
}

} // namespace

CUiWindowManager::~CUiWindowManager()
{
    Stop();
}

std::string CUiWindowManager::Missing()
{
    return OnPath("openbox") ? "" : "openbox";
}

::testing::AssertionResult CUiWindowManager::Start(const std::string& display)
{
    // On a busy machine openbox now and then ends right at its start: it gets three tries.
    ::testing::AssertionResult started = StartOnce(display);
    for (int retry = 0; retry < 2 && !started && m_pid == -1; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        started = StartOnce(display);
    }
    return started;
}

::testing::AssertionResult CUiWindowManager::StartOnce(const std::string& display)
{
    std::vector<std::string> argv{"openbox", "--sm-disable"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env{"DISPLAY=" + display};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its own messages are kept: when it ends at its start they say why.
    const std::string messages =
        (std::filesystem::temp_directory_path() / ("openbox-" + std::to_string(getpid()) + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int spawned = posix_spawnp(&m_pid, "openbox", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        return ::testing::AssertionFailure() << "openbox could not be started";
    }
    // Generous: openbox reads its theme and settings first, on a machine that may be busy.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ManagesScreen(display)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            std::ifstream in(messages);
            std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::remove(messages.c_str());
            return ::testing::AssertionFailure()
                   << "openbox ended at its start (wait status " << status << "): " << said;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "openbox never came up";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::remove(messages.c_str());
    if (!TakesNewWindows(display, deadline))
        return ::testing::AssertionFailure() << "openbox never took a new window in";
    return ::testing::AssertionSuccess();
}

void CUiWindowManager::Stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::vector<long> CUiXWindowFacts::Cardinals(const std::string& display, unsigned long id, const char* name)
{
    CXQuery query(display);
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    std::vector<long> values;
    if (!query.Property(id, name, &type, &format, &bytes, &items) || format != 32) return values;
    values.resize(items);
    std::memcpy(values.data(), bytes.data(), items * sizeof(long));
    return values;
}

std::string CUiXWindowFacts::Text(const std::string& display, unsigned long id, const char* name)
{
    CXQuery query(display);
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    if (!query.Property(id, name, &type, &format, &bytes, &items) || format != 8) return "";
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> CUiXWindowFacts::Atoms(const std::string& display, unsigned long id, const char* name)
{
    std::vector<std::string> names;
    CXQuery query(display);
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    if (!query.Property(id, name, &type, &format, &bytes, &items) || format != 32) return names;
    for (unsigned long i = 0; i < items; ++i) {
        long atom = 0;
        std::memcpy(&atom, bytes.data() + i * sizeof(long), sizeof(long));
        char* text = XGetAtomName(query.Get(), static_cast<Atom>(atom));
        if (text == nullptr) continue;
        names.emplace_back(text);
        XFree(text);
    }
    return names;
}

bool CUiXWindowFacts::Geometry(const std::string& display, unsigned long id, CUiXGeometry* geometry)
{
    CXQuery query(display);
    if (query.Get() == nullptr) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(query.Get(), id, &attributes) == 0) return false;
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(query.Get(), id, DefaultRootWindow(query.Get()), 0, 0, &x, &y, &child);
    *geometry = CUiXGeometry{x, y, attributes.width, attributes.height, attributes.depth};
    return true;
}

unsigned long CUiXWindowFacts::Frame(const std::string& display, unsigned long id)
{
    CXQuery query(display);
    if (query.Get() == nullptr) return id;
    Window root = DefaultRootWindow(query.Get());
    Window window = id;
    for (;;) {
        Window parent = 0, top = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(query.Get(), window, &top, &parent, &children, &count) == 0) return window;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

CLoopWaker::CLoopWaker(HWND hwnd)
    : m_thread([this, hwnd] {
          while (!m_stop) {
              PostMessageW(hwnd, WM_NULL, 0, 0);
              std::this_thread::sleep_for(std::chrono::milliseconds(25));
          }
      })
{
}

CLoopWaker::~CLoopWaker()
{
    Stop();
}

void CLoopWaker::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}
