#include <algorithm>

#include "GameData.h"
#include "PathUtil.h"
#include "StringUtil.h"

bool IsSafeGameExePath(const std::string& gameExe)
{
    if (gameExe.empty()) return false;
    // Every part between separators must be one plain file name: "." and ".." would leave
    // the install folder, a device name (NUL.exe, bin\\CON) opens a device, and a trailing
    // dot or blank names another file once Windows drops it.
    size_t start = 0;
    while (start <= gameExe.size()) {
        size_t end = gameExe.find_first_of("\\/", start);
        if (end == std::string::npos) end = gameExe.size();
        if (!IsSafeFileName(gameExe.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool BuildGameExePath(const std::wstring& installPath, const std::string& gameExe, std::wstring& exePath)
{
    exePath.clear();
    if (installPath.empty() || !IsSafeGameExePath(gameExe)) return false;
    std::wstring relative = Utf8ToWString(gameExe);
    if (relative.empty()) return false;
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    exePath = installPath;
    if (exePath.back() != L'\\') exePath += L'\\';
    exePath += relative;
    return true;
}

UnpackSpace CheckUnpackSpace(const std::wstring& installPath, double uncompressedBytes)
{
    UnpackSpace space;
    space.neededMb = uncompressedBytes / 1048576;
    double freeMb = -1;
    if (installPath.size() < 2 || GetDiskFreeSpaceGB(installPath.substr(0, 2), &freeMb) < 0) {
        space.freeMb = -1;
        space.enough = true;
        return space;
    }
    space.freeMb = freeMb;
    space.enough = !(space.neededMb > freeMb);
    return space;
}
