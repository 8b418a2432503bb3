/*
 * Converts paths between Windows form and Linux form. Z: always maps to "/". Other letters map to
 * a root set with Win32SetDriveRoot (kept in a mutex-guarded map), or else to one read from
 * LAUNCHER_DRIVE_<letter>. Win32PathToLinux replaces the drive with its root and backslashes with
 * slashes. Win32PathFromLinux picks the mapped drive whose root is the longest one holding the
 * path, and falls back to Z:. The display functions combine these two for paths the user reads and
 * types.
 */
#include "WinPath.h"
#include "WinCodePage.h"
#include "WinError.h"
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

std::mutex g_driveMutex;
std::map<wchar_t, std::string> g_driveRoots;

wchar_t UpperDrive(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}
bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
bool IsSep(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Lookup order is Z first, then the map, then the environment, which is read on every call and
// never cached. The letter is upper-cased, so "c:" and "C:" share one mapping and one variable
// name. An empty variable counts as unmapped.
bool DriveRoot(wchar_t letter, std::string& root)
{
    letter = UpperDrive(letter);
    if (letter == L'Z') {
        root = "/";
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(g_driveMutex);
        auto it = g_driveRoots.find(letter);
        if (it != g_driveRoots.end()) {
            root = it->second;
            return true;
        }
    }
    std::string var = "LAUNCHER_DRIVE_";
    var.push_back(static_cast<char>(letter));
    const char* env = std::getenv(var.c_str());
    if (!env || !*env) return false;
    root = env;
    return true;
}

// Drops trailing slashes but keeps a lone "/": "/mnt/c//" becomes "/mnt/c", and "/" stays "/".
std::string TrimRoot(std::string root)
{
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

} // namespace

// Roots are stored trimmed. An empty root erases the map entry, so the environment variable
// applies to that letter again.
void Win32SetDriveRoot(wchar_t letter, const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_driveMutex);
    if (root.empty())
        g_driveRoots.erase(UpperDrive(letter));
    else
        g_driveRoots[UpperDrive(letter)] = TrimRoot(root);
}

bool Win32PathToLinux(const std::wstring& input, std::string& linuxPath)
{
    std::wstring path = input;
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The extended-length prefix \\?\ changes nothing here.
    if (path.size() >= 4 && path.compare(0, 4, L"\\\\?\\") == 0) path = path.substr(4);
    // Once the extended prefix is gone, two leading separators mean a UNC path, which has no Linux
    // form.
    if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    std::string prefix;
    std::wstring rest = path;
    // Example: with C mapped to "/mnt/c/", "C:\Games\x" gives prefix "/mnt/c" and rest "\Games\x",
    // which becomes "/mnt/c/Games/x".
    if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) {
        std::string root;
        if (!DriveRoot(path[0], root)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        prefix = TrimRoot(root);
        rest = path.substr(2);
        // Z's root "/" is cleared so that "Z:\home" gives "/home" rather than "//home".
        if (prefix == "/") prefix.clear();
        // "D:" and "D:x" name the drive's current folder, its root here.
        if (rest.empty() || !IsSep(rest[0])) rest = L"/" + rest;
    }
    // A path without a drive only has its separators swapped, so a relative path stays relative.
    std::string tail = Win32ToUtf8(rest);
    for (char& c : tail)
        if (c == '\\') c = '/';
    linuxPath = prefix + tail;
    if (linuxPath.empty()) linuxPath = "/";
    return true;
}

// Longest match wins. With C at "/mnt" and D at "/mnt/data", "/mnt/data/x" becomes "D:\x". A root
// must end at a component boundary, so "/mnt/database" does not fall under D. The loop stops
// before Z, and roots equal to "/" are skipped, because Z: is the fallback.
std::wstring Win32PathFromLinux(const std::string& linuxPath)
{
    std::string best;
    wchar_t bestLetter = 0;
    if (!linuxPath.empty() && linuxPath[0] == '/') {
        for (wchar_t letter = L'A'; letter < L'Z'; ++letter) {
            std::string root;
            if (!DriveRoot(letter, root)) continue;
            root = TrimRoot(root);
            // A root no longer than the current best is skipped, so among equal roots the earliest
            // letter is kept.
            if (root == "/" || root.size() <= best.size()) continue;
            if (linuxPath.compare(0, root.size(), root) == 0 &&
                (linuxPath.size() == root.size() || linuxPath[root.size()] == '/')) {
                best = root;
                bestLetter = letter;
            }
        }
    }
    std::wstring out;
    std::string tail = linuxPath;
    if (bestLetter) {
        out = std::wstring(1, bestLetter) + L":";
        tail = linuxPath.substr(best.size());
        // The root itself maps to the drive's root, for example "D:\".
        if (tail.empty()) tail = "/";
    } else if (!linuxPath.empty() && linuxPath[0] == '/') {
        out = L"Z:";
    }
    std::wstring w = Win32FromUtf8(tail);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return out + w;
}

// The extended prefix is stripped only for the drive test, because Win32PathToLinux strips it
// again itself. An unmapped drive also comes back unchanged.
std::wstring Win32PathForDisplay(const std::wstring& path)
{
    std::wstring rest = path;
    if (rest.size() >= 4 && rest.compare(0, 4, L"\\\\?\\") == 0) rest = rest.substr(4);
    // Only a path with a drive has a Linux form of its own.
    if (rest.size() < 2 || rest[1] != L':' || !IsDriveLetter(rest[0])) return path;
    std::string linuxPath;
    if (!Win32PathToLinux(path, linuxPath)) return path;
    return Win32FromUtf8(linuxPath);
}

// Text with a drive letter passes through without checking the mapping. "~" expands only when HOME
// is absolute: with HOME "/home/me/", "~/x" becomes "/home/me/x".
bool Win32PathFromDisplay(const std::wstring& text, std::wstring& path)
{
    if (text.size() >= 2 && text[1] == L':' && IsDriveLetter(text[0])) {
        path = text;
        return true;
    }
    std::string linuxPath = Win32ToUtf8(text);
    if (linuxPath == "~" || linuxPath.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        linuxPath = TrimRoot(home) + linuxPath.substr(1);
    }
    if (linuxPath.empty() || linuxPath[0] != '/') {
        SetLastError(linuxPath.empty() ? ERROR_PATH_NOT_FOUND : ERROR_BAD_PATHNAME);
        return false;
    }
    // "//x" and "/a//b" name the same folders as "/x" and "/a/b".
    std::string single;
    // Collapses runs of slashes, so "/a//b/" becomes "/a/b/" and the trailing slash stays.
    for (char c : linuxPath) {
        if (c == '/' && !single.empty() && single.back() == '/') continue;
        single.push_back(c);
    }
    path = Win32PathFromLinux(single);
    return true;
}
