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

std::wstring DeepestExistingFolder(const std::wstring& path)
{
    std::wstring folder = path;
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    while (!folder.empty()) {
        // A drive root is asked with its backslash ("D:\").
        const std::wstring asked = folder.size() == 2 && folder[1] == L':' ? folder + L'\\' : folder;
        if (IsDirectoryExist(asked)) return asked;
        const size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos) break;
        folder.erase(slash);
    }
    return std::wstring();
}

UnpackSpace CheckUnpackSpace(const std::wstring& installPath, double uncompressedBytes)
{
    UnpackSpace space;
    space.neededMb = uncompressedBytes / 1048576;
    double freeMb = -1;
    // The file system that holds the folder: a drive letter here is no volume of its own,
    // and a folder may be another disk mounted below it.
    const std::wstring measured = DeepestExistingFolder(installPath);
    space.measuredPath = measured;
    if (measured.empty() || GetDiskFreeSpaceGB(measured, &freeMb) < 0) {
        space.freeMb = -1;
        space.enough = true;
        return space;
    }
    space.freeMb = freeMb;
    space.enough = !(space.neededMb > freeMb);
    return space;
}

bool CanWriteInstallFolder(const std::wstring& installPath, DWORD& error)
{
    error = 0;
    if (installPath.empty() || !IsDirectoryExist(installPath)) return true;
    std::wstring probe = installPath;
    if (probe.back() != L'\\') probe += L'\\';
    probe += L"" LAUNCHER_GAME_CODE_TEXT L"_write.probe";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return true;
}
