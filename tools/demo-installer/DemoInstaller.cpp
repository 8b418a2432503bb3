// The demo's launcher installer. Started with "/S=update" (the launcher's self-update),
// it puts the newer launcher it carries into the launcher's folder, replacing the
// program there in one step, waits for the launcher that still runs the old program to
// end, starts the new one, and appends what it did to "LauncherSetup.log" in that
// folder. It has no window and asks nothing.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DemoInstallerPayload.h"

extern char** environ;

namespace {

const char kLogName[] = "LauncherSetup.log";
// How long the old launcher may take to close after it started the installer.
constexpr int kOldLauncherWaitMs = 60000;

std::string OwnPath()
{
    char buffer[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts = {};
    gmtime_r(&now, &parts);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

void Log(const std::string& folder, const std::string& line)
{
    std::printf("%s\n", line.c_str());
    if (folder.empty()) return;
    std::ofstream log(folder + "/" + kLogName, std::ios::app);
    log << UtcNow() << " " << line << "\n";
}

// Copies the carried launcher into a file beside the target, then renames it over the
// target: a launcher that still runs keeps its old program, the next start gets the new.
bool PutInPlace(const std::string& self, const DemoInstallerContents& contents, const std::string& target,
                std::string& error)
{
    std::ifstream in(self, std::ios::binary);
    if (!in.seekg(contents.launcherOffset)) {
        error = "cannot read the carried launcher";
        return false;
    }
    const std::string partial = target + ".update-" + std::to_string(getpid());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + partial + ": " + std::strerror(errno);
            return false;
        }
        std::vector<char> block(1 << 16);
        long long left = contents.launcherSize;
        while (left > 0) {
            const std::streamsize take = static_cast<std::streamsize>(std::min<long long>(left, block.size()));
            if (!in.read(block.data(), take)) {
                error = "the carried launcher ends early";
                out.close();
                unlink(partial.c_str());
                return false;
            }
            out.write(block.data(), take);
            left -= take;
        }
        out.flush();
        if (!out) {
            error = "cannot write " + partial + ": " + std::strerror(errno);
            out.close();
            unlink(partial.c_str());
            return false;
        }
    }
    if (chmod(partial.c_str(), 0755) != 0 || rename(partial.c_str(), target.c_str()) != 0) {
        error = "cannot put " + partial + " in place of " + target + ": " + std::strerror(errno);
        unlink(partial.c_str());
        return false;
    }
    return true;
}

// Whether a process other than this one runs program (its old file, replaced, shows as
// "PATH (deleted)").
bool SomeoneRuns(const std::string& program)
{
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return false;
    bool found = false;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        char image[PATH_MAX] = {};
        const ssize_t length = readlink(("/proc/" + name + "/exe").c_str(), image, sizeof(image) - 1);
        if (length <= 0) continue;
        const std::string path(image, static_cast<size_t>(length));
        if (path == program || path == program + " (deleted)") {
            found = true;
            break;
        }
    }
    closedir(processes);
    return found;
}

// Starts program in its folder, in a session of its own and with its output to nowhere
// (its log file has it), as the desktop starts a program; its process id, or -1 with error.
pid_t StartLauncher(const std::string& program, const std::string& folder, std::string& error)
{
    if (chdir(folder.c_str()) != 0) {
        error = "cannot change to " + folder + ": " + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + program + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "/S=update") != 0) {
        std::fprintf(stderr,
                     "usage: %s /S=update\n"
                     "  puts the launcher this installer carries in place of the installed one\n",
                     argc > 0 ? argv[0] : "LauncherSetup");
        return 2;
    }
    const std::string self = OwnPath();
    DemoInstallerContents contents;
    std::string error;
    if (self.empty() || !ReadDemoInstaller(self, contents, error)) {
        std::fprintf(stderr, "LauncherSetup: %s\n", self.empty() ? "cannot find its own file" : error.c_str());
        return 1;
    }
    const std::string folder = contents.manifest.targetFolder;
    const std::string target = folder + "/" + contents.manifest.programName;
    struct stat info = {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Log("", "update failed: the launcher folder " + folder + " does not exist");
        return 1;
    }
    if (!PutInPlace(self, contents, target, error)) {
        Log(folder, "update failed: " + error);
        return 1;
    }
    Log(folder, "installed launcher " + contents.manifest.version + " as " + target + " (" +
                    std::to_string(contents.launcherSize) + " bytes) from " + self);
    // The launcher that started the installer closes by itself; a second copy started
    // before that would only bring the old one forward.
    int waited = 0;
    for (; SomeoneRuns(target) && waited < kOldLauncherWaitMs; waited += 100) usleep(100 * 1000);
    if (waited >= kOldLauncherWaitMs) {
        Log(folder, "the running launcher did not end within " + std::to_string(kOldLauncherWaitMs / 1000) +
                        " s: start " + target + " again yourself");
        return 1;
    }
    const pid_t started = StartLauncher(target, folder, error);
    if (started < 0) {
        Log(folder, "start failed: " + error);
        return 1;
    }
    Log(folder, "started launcher " + contents.manifest.version + " as process " + std::to_string(started));
    return 0;
}
