// The demo's launcher installer. Started with "/S=update" (the launcher's self-update),
// it puts the newer launcher it carries into the launcher's folder, replacing the
// program there in one step, and appends what it did to "LauncherSetup.log" in that
// folder. It has no window and asks nothing.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DemoInstallerPayload.h"

namespace {

const char kLogName[] = "LauncherSetup.log";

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
    return 0;
}
