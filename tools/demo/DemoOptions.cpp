/*
 * Turns the demo's command line into a DemoOptions and decides whether a run shows the real
 * window. ReadDemoOptions walks argv once: the flags stand alone, every other option takes the
 * next argument as its value, and numbers are checked against an inclusive range. A later repeat
 * of an option overrides an earlier one. DemoShowsWindow reads the environment each time it is
 * called.
 */
#include "DemoOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Accepts only text that is wholly a base-10 number within low..high. An empty string, trailing
// text such as "12x", and overflow (errno set) all fail. On failure value is left as it was; for
// example "4097" against 1..4096 fails.
bool ReadNumber(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high) return false;
    value = number;
    return true;
}

// An empty variable counts the same as one that is not set.
bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

} // namespace

bool ReadDemoOptions(int argc, char** argv, DemoOptions& options, std::string& why)
{
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (!std::strcmp(option, "--help") || !std::strcmp(option, "-h")) {
            options.help = true;
            continue;
        }
        if (!std::strcmp(option, "--headless")) {
            options.headless = true;
            continue;
        }
        // The value is the next argument, or nullptr when the option is last. An option that needs
        // a value but comes last then fails below.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long number = 0;
        bool ok = value != nullptr;
        if (ok && !std::strcmp(option, "--dir")) {
            // A relative folder is taken from the current one.
            std::error_code error;
            // An empty value gives "", which fails. lexically_normal folds parts such as "a/../b".
            // A trailing slash it keeps is cut after the loop, though a lone "/" stays.
            options.folder = *value ? std::filesystem::absolute(value, error).lexically_normal().string() : "";
            ok = !options.folder.empty() && !error;
        } else if (ok && !std::strcmp(option, "--size-mb")) {
            ok = ReadNumber(value, 1, 4096, number);
            options.megabytes = static_cast<int>(number);
        } else if (ok && !std::strcmp(option, "--speed-kb")) {
            // Up to 2^30 KB/s; 0 is allowed and means no limit.
            ok = ReadNumber(value, 0, 1LL << 30, number);
            options.speedKB = number;
        } else if (ok && !std::strcmp(option, "--cut-at")) {
            // 100 is rejected, so the cut always falls inside the download.
            ok = ReadNumber(value, 0, 99, number);
            options.cutAtPercent = static_cast<int>(number);
        } else {
            // Unknown options fail here too, even when an argument follows them.
            ok = false;
        }
        if (!ok) {
            // For example "--size-mb 0" gives "bad option --size-mb 0". The next argument is shown
            // whenever there is one, even after an unknown option.
            why = std::string("bad option ") + option + (value ? std::string(" ") + value : std::string());
            return false;
        }
        // Skips the value just consumed.
        ++i;
    }
    while (options.folder.size() > 1 && options.folder.back() == '/') options.folder.pop_back();
    return true;
}

void PrintDemoUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: scripts/demo [--dir FOLDER] [--size-mb N] [--speed-kb N] [--cut-at PERCENT] [--headless]\n"
                 "  Runs the Launcher program against the demo services on loopback through the main road:\n"
                 "  version check, install path, download (cut once and resumed), verification, unpack, play\n"
                 "  of the demo game, its exit and the check after it. A second run finds the game up to date.\n"
                 "  --dir FOLDER      everything of the demo: services, Launcher settings, install, pictures\n"
                 "                    (default /tmp/launcher-demo; the game goes to FOLDER/QARTEX Game);\n"
                 "                    a relative FOLDER is taken from the current folder\n"
                 "  --size-mb N       the game package's data when it is first made (default 48)\n"
                 "  --speed-kb N      the Launcher's download limit in KB/s, 0 for none (default 4096)\n"
                 "  --cut-at PERCENT  the services cut the first download there, 0 for never (default 40)\n"
                 "  --headless        a demo driver clicks through the road even where a display is there;\n"
                 "                    without a display it always does, and writes a PNG of the main window\n"
                 "                    at each step into FOLDER/screens\n"
                 "  --help            this text\n"
                 "  With a display the real window opens and you click through the road yourself.\n");
}

// The checks run in order: --headless, then LAUNCHER_HEADLESS, which counts only when it is
// exactly "1" (so "true" is ignored), then a non-empty DISPLAY or WAYLAND_DISPLAY.
bool DemoShowsWindow(const DemoOptions& options)
{
    if (options.headless) return false;
    const char* headless = std::getenv("LAUNCHER_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}
