/*
 * Process helpers for the UI idle benchmark. They start a virtual X server and learn its display,
 * spawn programs with a chosen environment and output file, poll for a window or a log line, and
 * prepare and remove the launcher's folders. StartXvfb and StartDemoServices return a pid to be
 * ended with StopProcess. LauncherEnvironment points at folders that MakeLauncherFolders should
 * create first.
 */
#include "BenchXvfb.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

pid_t StartXvfb(int width, int height, std::string* display)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    // Xvfb -displayfd writes the display number it picked, followed by a newline, to this
    // descriptor, so the server chooses a free display itself.
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child closes the read end, and the parent closes the write end below, so the read sees
    // end of file if Xvfb exits without writing.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c = 0;
    while (rc == 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (rc != 0) return -1;
    // No number means Xvfb never reported a display, so the process that was started is stopped.
    if (number.empty()) {
        StopProcess(pid);
        return -1;
    }
    *display = ":" + number;
    return pid;
}

void StopProcess(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Sends SIGTERM, then polls up to 300 times 10 ms apart (about 3 s) before SIGKILL. The final
    // waitpid reaps the process either way.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out,
            int closeFd)
{
    std::vector<char*> args, vars;
    // posix_spawn does not search PATH, so argv[0] must be a path. env replaces the environment
    // entirely.
    std::vector<std::string> a = argv, e = env;
    for (std::string& s : a) args.push_back(s.data());
    args.push_back(nullptr);
    for (std::string& s : e) vars.push_back(s.data());
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closeFd >= 0) posix_spawn_file_actions_addclose(&actions, closeFd);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr is pointed at stdout's file, so out receives both streams.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool FileHas(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    // A missing file reads as empty, so it does not contain text.
    return all.str().find(text) != std::string::npos;
}

bool LauncherWindowShown(const std::string& display)
{
    std::vector<std::string> env{"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    pid_t pid = Spawn({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Korvath Reign"}, env, "/dev/null");
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    // The window counts as shown only when xdotool exits normally with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t StartDemoServices(const std::string& program, const std::string& folder, const std::string& home,
                        const std::string& log)
{
    pid_t services = Spawn({program, "--dir", folder, "--size-mb", "4"}, {"PATH=/usr/bin:/bin", "HOME=" + home}, log);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the log every 100 ms, for up to 60 s, until the services write ready:.
    while (services > 0 && !FileHas(log, "ready:") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A services process that never became ready is stopped and -1 is returned. A failed spawn
    // already gives -1.
    if (services > 0 && !FileHas(log, "ready:")) {
        StopProcess(services);
        return -1;
    }
    return services;
}

void MakeLauncherFolders(const std::string& root)
{
    std::filesystem::create_directories(root + "/services");
    std::filesystem::create_directories(root + "/home");
    std::filesystem::create_directories(root + "/run");
    // The runtime folder gets owner-only permissions, replacing any it had.
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

std::vector<std::string> LauncherEnvironment(const std::string& display, const std::string& root)
{
    // The bus path lies under root but is not among the folders MakeLauncherFolders creates.
    // ASAN_OPTIONS turns leak detection off.
    return {"DISPLAY=" + display,
            "HOME=" + root + "/home",
            "XDG_RUNTIME_DIR=" + root + "/run",
            "PATH=/usr/bin:/bin",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/no-bus",
            "ASAN_OPTIONS=detect_leaks=0"};
}

void FinishLauncherFolders(const char* bench, const std::string& root)
{
    const char* keep = std::getenv("BENCH_KEEP");
    // BENCH_KEEP=1 keeps the folder and prints its path. Any other value, or none, removes the
    // folder and ignores errors.
    if (keep != nullptr && std::string(keep) == "1") {
        std::printf("%s: its folder stays: %s\n", bench, root.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
