#include "FakeGame.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> g_quitRequested{false};

void OnQuitSignal(int)
{
    g_quitRequested = true;
}

std::string RunningProgram(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0);
}

} // namespace

// The game stand-in: reports how it was started, shows its window and runs the kit's
// message loop until it is told to quit (SIGTERM or SIGINT, the quit file, its window
// closed) or its time is up. Exit code 0, or 1 when the report cannot be written.
int main(int argc, char** argv)
{
    struct sigaction quit = {};
    quit.sa_handler = OnQuitSignal;
    sigaction(SIGTERM, &quit, nullptr);
    sigaction(SIGINT, &quit, nullptr);

    const FakeGameOptions options = ReadFakeGameOptions(RunningProgram(argv[0]));
    char cwd[PATH_MAX] = "";
    if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
    if (!WriteFakeGameReport(options.reportPath, std::vector<std::string>(argv, argv + argc), cwd,
                             static_cast<long>(getpid()))) {
        std::fprintf(stderr, "fakegame: cannot write %s\n", options.reportPath.c_str());
        return 1;
    }

    auto* window = new CFakeGameWnd(options, g_quitRequested);
    window->Create(nullptr, L"Korvath Reign", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0);
    window->ShowWindow(true);
    DuiLib::CPaintManagerUI::MessageLoop();
    delete window;
    return 0;
}
