/*
 * Writes, reads and removes a small settings-format note in the launcher's Documents DATA folder,
 * with every file access taken under the shared config-file lock. ApplyUnfinishedUnpack reads the
 * note and, for a matching install folder, replaces the installed version with the one recorded
 * before the unpack.
 */
#include "UnpackMarker.h"

#include <Win32.h>

#include <mutex>

#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigText.h"

namespace {

// The note is settings text: one section with the three values.
const char kSection[] = "UNPACK";
const char kFolderKey[] = "folder";
const char kBeforeKey[] = "before";
const char kPackageKey[] = "package";

} // namespace

std::wstring UnpackMarkerPath()
{
    // When GetDocumentsSubDir gives an empty folder, the path is "". Each operation below then has
    // nowhere to look.
    const std::wstring folder = GetDocumentsSubDir(FormatWString(L"\\%s\\DATA\\", L"" LAUNCHER_GAME_CODE_TEXT).c_str());
    return folder.empty() ? std::wstring() : folder + L"unpacking";
}

bool WriteUnpackMarker(const UnfinishedUnpack& unpack)
{
    const std::wstring path = UnpackMarkerPath();
    if (path.empty()) {
        LOG_ERROR("the note of a started unpack has no folder: the Documents folder cannot be made");
        return false;
    }
    // All three values are stored as UTF-8 and turned back into wide text when read.
    ConfigSectionMap sections;
    ConfigKeyTable& keys = sections[kSection];
    keys[kFolderKey] = WStringToUtf8(unpack.installPath);
    keys[kBeforeKey] = WStringToUtf8(unpack.versionBefore);
    keys[kPackageKey] = WStringToUtf8(unpack.packagePath);
    const std::string text = FormatConfigText(sections);
    // The text is formatted before the lock is taken, so the lock covers only the file
    // replacement.
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    if (ReplaceConfigFile(path, text)) return true;
    // The error is read right after the failed call, before logging can overwrite it.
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
    ConfigSectionMap sections;
    ParseConfigText(text, sections);
    // The map's operator[] yields an empty table and empty values for a missing section or key, so
    // a note without a folder is rejected by the check below.
    ConfigKeyTable& keys = sections[kSection];
    UnfinishedUnpack read;
    read.installPath = Utf8ToWString(keys[kFolderKey]);
    read.versionBefore = Utf8ToWString(keys[kBeforeKey]);
    read.packagePath = Utf8ToWString(keys[kPackageKey]);
    // A note without its folder cannot say which install it is about.
    if (read.installPath.empty()) return false;
    // The caller's struct changes only on success and is left untouched on every false return.
    unpack = read;
    return true;
}

bool RemoveUnpackMarker()
{
    const std::wstring path = UnpackMarkerPath();
    // Without a path no note can exist, which counts as none being left.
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
    // The folder comparison is exact wide-string equality, so a path that differs only in case or
    // in the trailing '\' does not match.
    if (installPath.empty() || !ReadUnpackMarker(unpack) || unpack.installPath != installPath) return false;
    LOG_INFO_W(L"an unpack into " + installPath + L" did not finish (" + unpack.packagePath +
               L"); the game counts as version \"" + unpack.versionBefore + L"\" instead of \"" + installedVersion +
               L"\"");
    // For a first install versionBefore is "", so the game then counts as not installed.
    installedVersion = unpack.versionBefore;
    return true;
}
