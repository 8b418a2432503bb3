// The start of the Launcher program on a private Xvfb: from the exec to the first frame of
// its window on the screen, told by the presenter through UI_FIRST_FRAME_FD, with the demo
// services on loopback answering its start. Beside it the same figure for a window of the
// window kit alone (bench_ui_idle --first-frame). Prints the best and the median of the
// rounds (goal: under 0.3 s). Options: --rounds N (default 5).
#include "BenchXvfb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Seconds from the exec of argv to the first frame it reports, or -1; the program is
// ended afterwards. What it printed goes to log.
double TimeToFirstFrame(const std::vector<std::string>& argv, std::vector<std::string> env, const std::string& log,
                        std::string* title)
{
    int ends[2];
    if (pipe(ends) != 0) return -1;
    env.push_back("UI_FIRST_FRAME_FD=" + std::to_string(ends[1]));
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, env, log, ends[0]);
    close(ends[1]);
    double seconds = -1;
    std::string line;
    pollfd wait{ends[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && poll(&wait, 1, 30000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') line += c;
    if (c == '\n') seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(ends[0]);
    *title = line;
    StopProcess(pid);
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    fs::path root = fs::temp_directory_path() / ("launcher-start-bench-" + std::to_string(getpid()));
    MakeLauncherFolders(root.string());
    std::string display;
    pid_t server = StartXvfb(1600, 900, &display);
    if (server < 0) {
        std::printf("start_launcher: Xvfb could not start; install it with scripts/deps\n");
        return 1;
    }
    int status = 1;
    const std::string servicesLog = (root / "services.log").string();
    pid_t services =
        StartDemoServices(DEMO_SERVICES_PROGRAM, (root / "services").string(), (root / "home").string(), servicesLog);
    if (services < 0) {
        std::printf("start_launcher: the demo services did not start (see %s)\n", servicesLog.c_str());
    } else {
        // The Launcher reads the services' settings.ini beside itself.
        fs::path program = root / "services" / "Launcher";
        fs::copy_file(LAUNCHER_PROGRAM, program, fs::copy_options::overwrite_existing);
        const std::vector<std::string> env = LauncherEnvironment(display, root.string());
        std::vector<double> launcher, kit;
        std::string title, kitTitle;
        for (int r = 0; r < rounds; ++r) {
            double a = TimeToFirstFrame({program.string()}, env, (root / "launcher.log").string(), &title);
            double b =
                TimeToFirstFrame({UI_IDLE_PROGRAM, "--first-frame"}, env, (root / "kit.log").string(), &kitTitle);
            if (a < 0 || b < 0) {
                std::printf("start_launcher: no first frame from the %s (see %s)\n", a < 0 ? "Launcher" : "kit window",
                            (root / (a < 0 ? "launcher.log" : "kit.log")).string().c_str());
                launcher.clear();
                break;
            }
            std::printf("  round %d: Launcher %.3f s (\"%s\"), window kit alone %.3f s\n", r + 1, a, title.c_str(), b);
            launcher.push_back(a);
            kit.push_back(b);
        }
        if (!launcher.empty()) {
            std::printf("start to the first frame: Launcher %.3f s (median %.3f s), window kit alone %.3f s (median "
                        "%.3f s)   goal < 0.3 s\n",
                        *std::min_element(launcher.begin(), launcher.end()), Median(launcher),
                        *std::min_element(kit.begin(), kit.end()), Median(kit));
            status = 0;
        }
    }
    StopProcess(services);
    StopProcess(server);
    FinishLauncherFolders("start_launcher", root.string());
    return status;
}
