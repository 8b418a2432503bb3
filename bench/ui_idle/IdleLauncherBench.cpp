// The Launcher program itself at rest on a private Xvfb: the demo services on loopback
// answer its start (version check, launcher information, pictures), the Launcher runs from
// the services' folder with a home of its own, and once its window is up and its start-up
// work has settled (a turn of the banner carousel included), its processor time and its
// threads' wake-ups over 10 s are read from
// /proc and printed as a share of one core and wake-ups per second (goal: under 0.1 %), with
// the threads that woke most, and its resident memory. A build with sanitizers costs more
// than a plain one.
#include "BenchXvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The processor time of pid's threads in seconds, from the scheduler's nanosecond counts
// (the clock ticks of /proc/PID/stat are 10 ms, too coarse for an idle program); negative
// when it is gone.
double ProcessCpuSeconds(pid_t pid)
{
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double total = 0;
    bool any = false;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns) {
            total += static_cast<double>(ns) / 1e9;
            any = true;
        }
    }
    return any ? total : -1;
}

// One thread's name and how often it went to sleep and was woken since it started.
struct ThreadWakes {
    std::string name;
    unsigned long long wakes = 0;
};

// The wake-ups of pid's threads by thread id: the scheduler counts a voluntary switch each
// time a thread blocks, so each is one wake-up.
std::map<std::string, ThreadWakes> ProcessWakes(pid_t pid)
{
    std::map<std::string, ThreadWakes> threads;
    fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "status");
        ThreadWakes wakes;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Name:", 0) == 0) wakes.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakes.wakes = std::stoull(line.substr(24));
        }
        threads[task.path().filename().string()] = wakes;
    }
    return threads;
}

// A line of /proc/PID/status ("VmRSS", "RssAnon", ...) in KiB; -1 when absent.
long StatusKiB(pid_t pid, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

} // namespace

int main()
{
    fs::path root = fs::temp_directory_path() / ("launcher-idle-bench-" + std::to_string(getpid()));
    MakeLauncherFolders(root.string());
    std::string display;
    pid_t server = StartXvfb(1600, 900, &display);
    if (server < 0) {
        std::printf("idle_launcher: Xvfb could not start; install it with scripts/deps\n");
        return 1;
    }
    std::string servicesLog = (root / "services.log").string();
    pid_t services =
        StartDemoServices(DEMO_SERVICES_PROGRAM, (root / "services").string(), (root / "home").string(), servicesLog);
    int status = 1;
    pid_t launcher = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (services < 0) {
        std::printf("idle_launcher: the demo services did not start (see %s)\n", servicesLog.c_str());
    } else {
        // The Launcher reads the services' settings.ini beside itself.
        fs::path program = root / "services" / "Launcher";
        fs::copy_file(LAUNCHER_PROGRAM, program, fs::copy_options::overwrite_existing);
        launcher =
            Spawn({program.string()}, LauncherEnvironment(display, root.string()), (root / "launcher.log").string());
        while (launcher > 0 && !LauncherWindowShown(display) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (launcher < 0 || !LauncherWindowShown(display)) {
            std::printf("idle_launcher: no Launcher window on %s (see %s)\n", display.c_str(),
                        (root / "launcher.log").string().c_str());
        } else {
            // The version check, the launcher information and its pictures come first.
            std::this_thread::sleep_for(std::chrono::seconds(4));
            // The pointer comes to rest on the window beside the banner, as a player's would:
            // the banner turns every 5 s (a pointer on the banner holds it).
            std::vector<std::string> pointerEnv{"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
            pid_t pointer = Spawn({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "Korvath Reign",
                                   "mousemove", "--window", "%1", "20", "200"},
                                  pointerEnv, "/dev/null");
            if (pointer > 0) waitpid(pointer, nullptr, 0);
            // Each banner's first showing is reported once (an event post); with the demo's
            // three banners that is over after one turn of the carousel, and rest begins.
            std::this_thread::sleep_for(std::chrono::seconds(16));
            const double seconds = 10.0;
            std::map<std::string, ThreadWakes> wakesBefore = ProcessWakes(launcher);
            double before = ProcessCpuSeconds(launcher);
            auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double after = ProcessCpuSeconds(launcher);
            std::map<std::string, ThreadWakes> wakesAfter = ProcessWakes(launcher);
            if (before < 0 || after < 0) {
                std::printf("idle_launcher: the Launcher ended while it was measured\n");
            } else {
                unsigned long long wakes = 0;
                std::vector<std::pair<unsigned long long, std::string>> busiest;
                for (const auto& thread : wakesAfter) {
                    auto earlier = wakesBefore.find(thread.first);
                    unsigned long long since = thread.second.wakes;
                    if (earlier != wakesBefore.end()) since -= earlier->second.wakes;
                    wakes += since;
                    if (since > 0) busiest.emplace_back(since, thread.second.name + " (" + thread.first + ")");
                }
                std::sort(busiest.rbegin(), busiest.rend());
                std::printf("idle launcher: %.3f %% of a core over %.1f s, %.1f wake-ups per second in %zu threads "
                            "(goal < 0.1 %%)\n",
                            100.0 * (after - before) / wall, wall, wakes / wall, wakesAfter.size());
                for (size_t i = 0; i < busiest.size() && i < 5; ++i) {
                    std::printf("  %-28s %.1f wake-ups per second\n", busiest[i].second.c_str(),
                                busiest[i].first / wall);
                }
                std::printf("resident memory: %.1f MiB (%.1f MiB anonymous, %.1f MiB of files, %.1f MiB shared), "
                            "peak %.1f MiB (goal < 80 MiB)\n",
                            StatusKiB(launcher, "VmRSS") / 1024.0, StatusKiB(launcher, "RssAnon") / 1024.0,
                            StatusKiB(launcher, "RssFile") / 1024.0, StatusKiB(launcher, "RssShmem") / 1024.0,
                            StatusKiB(launcher, "VmHWM") / 1024.0);
                status = 0;
            }
        }
    }
    StopProcess(launcher);
    StopProcess(services);
    StopProcess(server);
    FinishLauncherFolders("idle_launcher", root.string());
    return status;
}
