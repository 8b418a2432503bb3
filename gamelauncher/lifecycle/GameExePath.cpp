#include <algorithm>

#include "GameData.h"
#include "PathUtil.h"
#include "StringUtil.h"

bool IsSafeGameExePath(const std::string& gameExe)
{
    if (gameExe.empty()) return false;
    if (gameExe.front() == '\\' || gameExe.front() == '/') return false;
    for (unsigned char c : gameExe) {
        if (c < 0x20 || c == 0x7f || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    }
    // Every part between separators must be a real name: "." and ".." (also with the
    // trailing dots and blanks Windows drops) would leave the install folder.
    size_t start = 0;
    while (start <= gameExe.size()) {
        size_t end = gameExe.find_first_of("\\/", start);
        if (end == std::string::npos) end = gameExe.size();
        std::string part = gameExe.substr(start, end - start);
        if (part.empty()) return false;
        if (part.find_first_not_of(". ") == std::string::npos) return false;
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
