/*
 * Finds a program built next to the running one: it resolves /proc/self/exe, takes its folder, and
 * returns the sibling path only if it can be executed.
 */
#include "DemoPrograms.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

std::string DemoBuiltProgram(const std::string& name)
{
    char self[PATH_MAX];
    // readlink writes no terminator, so the string is built from length alone.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return std::string();
    const std::string path =
        (std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path() / name).string();
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}
