#include "UnpackMarker.h"

#include <Win32.h>

#include <mutex>

#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/ConfigFileIo.h"

namespace {

const char kFolderKey[] = "folder=";
const char kBeforeKey[] = "before=";
const char kPackageKey[] = "package=";

// The value of the line that starts with key; false when there is none.
bool ValueOf(const std::string& text, const std::string& key, std::wstring& value)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, key.size(), key) == 0) {
            value = Utf8ToWString(line.substr(key.size()));
            return true;
        }
    }
    return false;
}

} // namespace

std::wstring UnpackMarkerPath()
{
    const std::wstring folder =
        GetDocumentsSubDir(FormatWString(L"\\%s\\DATA\\", L"" LAUNCHER_GAME_CODE_TEXT).c_str());
    return folder.empty() ? std::wstring() : folder + L"unpacking";
}

bool WriteUnpackMarker(const UnfinishedUnpack& unpack)
{
    const std::wstring path = UnpackMarkerPath();
    if (path.empty()) {
        LOG_ERROR("the note of a started unpack has no folder: the Documents folder cannot be made");
        return false;
    }
    const std::string text = kFolderKey + WStringToUtf8(unpack.installPath) + "\r\n" + kBeforeKey +
                             WStringToUtf8(unpack.versionBefore) + "\r\n" + kPackageKey +
                             WStringToUtf8(unpack.packagePath) + "\r\n";
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    if (ReplaceConfigFile(path, text)) return true;
    const DWORD error = GetLastError();
    LOG_ERROR(FormatString("the note of a started unpack cannot be written: %s (system error %lu)",
                           WStringToUtf8(path).c_str(), static_cast<unsigned long>(error)));
    return false;
}

bool ReadUnpackMarker(UnfinishedUnpack& unpack)
{
    const std::wstring path = UnpackMarkerPath();
    if (path.empty()) return false;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(ConfigFileLock());
        if (!ReadConfigFileText(path, text)) return false;
    }
    UnfinishedUnpack read;
    // A note without its folder cannot say which install it is about.
    if (!ValueOf(text, kFolderKey, read.installPath) || read.installPath.empty()) return false;
    ValueOf(text, kBeforeKey, read.versionBefore);
    ValueOf(text, kPackageKey, read.packagePath);
    unpack = read;
    return true;
}

bool RemoveUnpackMarker()
{
    const std::wstring path = UnpackMarkerPath();
    if (path.empty()) return true;
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    if (ForceDeleteFile(path)) return true;
    LOG_ERROR(FormatString("the note of a finished unpack cannot be removed: %s (system error %lu)",
                           WStringToUtf8(path).c_str(), static_cast<unsigned long>(GetLastError())));
    return false;
}

bool ApplyUnfinishedUnpack(const std::wstring& installPath, std::wstring& installedVersion)
{
    UnfinishedUnpack unpack;
    if (installPath.empty() || !ReadUnpackMarker(unpack) || unpack.installPath != installPath) return false;
    LOG_INFO_W(L"an unpack into " + installPath + L" did not finish (" + unpack.packagePath +
               L"); the game counts as version \"" + unpack.versionBefore + L"\" instead of \"" + installedVersion +
               L"\"");
    installedVersion = unpack.versionBefore;
    return true;
}
