#include "UiDesktopFixture.h"

#include "UIlib.h"
#include "UiHooks.h"
#include "UiPresenter.h"

#include <cairo.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

void UiDesktop::SetUp()
{
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Xvfb writes the display number it chose to the descriptor given with -displayfd.
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv{"Xvfb", "-displayfd", fd, "-screen", "0", "800x600x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawnp(&m_server, "Xvfb", &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    // Xvfb has no GL of its own: with SDL's GL-backed window surface, Mesa's software
    // driver is loaded and unloaded again before the leak report, which then cannot name
    // its blocks. The X11 framebuffer SDL falls back to shows the same pixels.
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    UiSetPresenterEnabled(true);
    m_out = std::string(UI_RENDER_OUT) + "/desktop-" + number;
    std::filesystem::create_directories(m_out);
}

void UiDesktop::TearDown()
{
    UiResetThreadState();
    UiPresenterShutdown();
    UiSetPresenterEnabled(false);
    unsetenv("DISPLAY");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
        m_server = -1;
    }
}

pid_t UiDesktop::Start(const std::vector<std::string>& argv)
{
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

bool UiDesktop::Finished(pid_t pid, int* code)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool UiDesktop::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    MSG msg{};
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return done();
            if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool UiDesktop::XdoTool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Start(argv);
    if (pid < 0) return false;
    int code = -1;
    bool ended = PumpUntil([&] { return Finished(pid, &code); }, 10000);
    return ended && code == 0;
}

cairo_surface_t* UiDesktop::Screenshot()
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
