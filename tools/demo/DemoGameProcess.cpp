/*
 * Finds game processes by scanning /proc and reading each process's executable link, stops one
 * with SIGTERM, and reads the JSON report the demo game writes when it starts. The driver uses the
 * lookup to wait for the game to start and to end, and uses the report to say how the game was
 * started.
 */
#include "DemoGameProcess.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <json/json.h>

namespace {

std::string ImageOf(const std::string& pid)
{
    char target[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length. A process
    // that has ended, or whose link cannot be read, gives an empty image.
    const ssize_t length = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof(target) - 1);
    if (length <= 0) return std::string();
    std::string image(target, static_cast<size_t>(length));
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" when the program file was replaced or removed; stripping it
    // lets a copy that is still running match.
    if (image.size() > deleted.size() && image.compare(image.size() - deleted.size(), deleted.size(), deleted) == 0)
        image.erase(image.size() - deleted.size());
    return image;
}

} // namespace

std::vector<int> DemoProcessesOf(const std::string& program)
{
    std::string bare = program;
    const std::string suffix = ".exe";
    // A program named "/x/game.exe" is also matched as "/x/game".
    if (bare.size() > suffix.size() && bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) == 0)
        bare.erase(bare.size() - suffix.size());
    std::vector<int> found;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return found;
    while (dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        // Only entries made of digits alone are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string image = ImageOf(name);
        if (!image.empty() && (image == program || image == bare)) found.push_back(std::atoi(name.c_str()));
    }
    closedir(processes);
    return found;
}

bool DemoAskGameToExit(int pid)
{
    return pid > 0 && kill(pid, SIGTERM) == 0;
}

bool DemoReadGameReport(const std::string& report, int pid, std::string& arguments, std::string& folder)
{
    std::ifstream in(report, std::ios::binary);
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return false;
    if (!root["pid"].isIntegral() || root["pid"].asInt64() != pid || !root["argv"].isArray()) return false;
    arguments.clear();
    // argv[0] is skipped: ["game","-w","1"] gives "-w 1".
    for (Json::ArrayIndex i = 1; i < root["argv"].size(); ++i)
        arguments += (arguments.empty() ? "" : " ") + root["argv"][i].asString();
    folder = root["cwd"].asString();
    return true;
}
