/*
 * Implements the settings store in three stages. A constructor picks the file and loads it under
 * the shared file lock. Getters and setters then work on the in-memory section map, with SetValue
 * recording every key whose value really changed. Finally Save, which the destructor calls, takes
 * ConfigFileLock, re-reads the file into a private snapshot store, copies only the recorded keys
 * into it and replaces the file with it. When the file on disk is unusable, Save writes this
 * store's whole map instead. The typed accessors at the end each pass one fixed section and key
 * from ConfigKeys to GetString or SetValue.
 */
#include "CConfigFile.h"

#include "ConfigFileIo.h"
#include "ConfigKeys.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"

using namespace ConfigKeys;

namespace {

// An empty folder gives an empty path, which makes the later Load return false because the store
// then has no path to read.
std::wstring DefaultConfigPath()
{
    // The empty wide literal placed before the macro makes the concatenated game code a wide
    // string literal, as the wide format argument needs.
    std::wstring folder = GetDocumentsSubDir(FormatWString(L"\\%s\\", L"" LAUNCHER_GAME_CODE_TEXT).c_str());
    return folder.empty() ? std::wstring() : folder + L"default.conf";
}

} // namespace

CConfigFile::CConfigFile()
{
    std::wstring path = DefaultConfigPath();
    // The file is created only when it does not open for reading, so an existing file's contents
    // are never touched. The two calls each take the lock on their own, one after the other.
    if (!path.empty() && !CanOpenForReading(path)) CreateEmptyFileIfMissing(path);
    m_loaded = Load(WStringToUtf8(path));
}

CConfigFile::CConfigFile(const std::wstring& path, bool& loaded)
{
    std::wstring target = path.empty() ? DefaultConfigPath() : path;
    // Nothing is created here. A missing file leaves loaded false, but LoadLocked has already kept
    // target as the store's path, so a later save can still create the file through the rename.
    m_loaded = Load(WStringToUtf8(target));
    loaded = m_loaded;
}

CConfigFile::CConfigFile(const std::string& utf8Path, SnapshotTag)
{
    // No lock is taken here because Save already holds ConfigFileLock, and a std::mutex must not
    // be locked twice by the same thread.
    m_loaded = LoadLocked(utf8Path);
}

CConfigFile::~CConfigFile()
{
    // Saving has to come before Clear, because Save needs m_path and Clear empties it.
    Save(std::string());
    Clear();
}

ConfigKeyTable& CConfigFile::GetSection(const std::string& section)
{
    return m_sections[section];
}

std::string CConfigFile::GetString(const std::string& section, const std::string& key)
{
    // Both operator[] calls insert empty entries for missing names. These are not marked changed,
    // and FormatConfigText drops empty values, so reading alone never adds lines to the file.
    return m_sections[section][key];
}

void CConfigFile::SetValue(const std::string& section, const std::string& key, const std::string& value)
{
    // Refusing here keeps m_changedKeys free of entries that FormatConfigText would drop, so the
    // merge in Save only ever carries storable values.
    if (!IsStorableEntry(section, key, value)) {
        LOG_ERROR(FormatString("settings key refused (it would not read back as itself): [%s] %s",
                               EscapedForLog(section).c_str(), EscapedForLog(key).c_str()));
        return;
    }
    std::string& stored = m_sections[section][key];
    // An equal value neither records the key nor sets m_dirty, so writing back what is already
    // held saves nothing.
    if (stored == value) return;
    stored = value;
    m_changedKeys[section].insert(key);
    m_dirty = true;
}

void CConfigFile::SetString(std::string section, std::string key, std::string value)
{
    SetValue(section, key, value);
}

bool CConfigFile::Load(const std::string& path)
{
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    return LoadLocked(path);
}

bool CConfigFile::LoadLocked(const std::string& path)
{
    // Only the first non-empty path is kept. A later call, even with a different path, reads the
    // store's own file again.
    if (m_path.empty()) m_path = path;
    if (m_path.empty()) return false;
    std::string text;
    if (!ReadConfigFileText(Utf8ToWString(m_path), text)) return false;
    ConfigTextInfo info = ParseConfigText(text, m_sections);
    // These flags only ever turn on: once any load has seen a header or a key before the first
    // header, Save's merge test keeps seeing it.
    m_sawHeader = m_sawHeader || info.sawHeader;
    m_malformed = m_malformed || info.malformed;
    return true;
}

void CConfigFile::WriteFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    WriteFileLocked(path);
}

void CConfigFile::WriteFileLocked(const std::string& path)
{
    const std::string& target = path.empty() ? m_path : path;
    if (target.empty()) return;
    // The whole map is written, including keys this store never changed, so this overwrites
    // whatever another store saved since this one loaded.
    ReplaceConfigFile(Utf8ToWString(target), FormatConfigText(m_sections));
}

void CConfigFile::Save(const std::string& path)
{
    const std::string target = path.empty() ? m_path : path;
    // With no changes there is no file access at all, so a store that was only read never touches
    // the disk when destroyed.
    if (!m_dirty) return;
    if (!target.empty()) {
        // One lock around the re-read, the merge and the replacement: two saves in this
        // process never interleave, so neither loses the other's keys.
        std::lock_guard<std::mutex> guard(ConfigFileLock());
        // The snapshot reads the file as it is now, including every other store's saves, and takes
        // no lock of its own because this scope already holds it.
        CConfigFile current(target, SnapshotTag());
        // Merging needs a file that opened and parsed into sections. A missing file, for example,
        // has m_loaded false, so this store's whole map is written instead, including keys it only
        // read.
        if (current.m_loaded && current.m_sawHeader && !current.m_malformed) {
            for (const auto& section : m_changedKeys)
                for (const std::string& key : section.second)
                    current.SetValue(section.first, key, m_sections[section.first][key]);
            current.WriteFileLocked(target);
        } else {
            WriteFileLocked(target);
        }
        // Forgetting the snapshot's changes makes its destructor's Save return at once. Without
        // this, that Save would try to lock ConfigFileLock while this scope still holds it.
        current.ForgetChanges();
        current.Clear();
    }
    // Changes are dropped even when no path is known, so a store without a file does not try to
    // save them again.
    ForgetChanges();
}

void CConfigFile::ForgetChanges()
{
    m_changedKeys.clear();
    m_dirty = false;
}

void CConfigFile::Clear()
{
    m_sections.clear();
    m_path.clear();
}

// GAMECONFIG has no key constant, so the key name is spelled out here.
std::string CConfigFile::GetLowStorage()
{
    return GetString(kGameConfig, "low_storage");
}
std::string CConfigFile::GetAutoStart()
{
    return GetString(kSetting, kAutoStart);
}
void CConfigFile::SetAutoStart(const std::string& value)
{
    SetValue(kSetting, kAutoStart, value);
}
std::string CConfigFile::GetStartAfterGame()
{
    return GetString(kSetting, kStartAfterGame);
}
void CConfigFile::SetStartAfterGame(const std::string& value)
{
    SetValue(kSetting, kStartAfterGame, value);
}
std::string CConfigFile::GetCloseType()
{
    return GetString(kSetting, kCloseType);
}
void CConfigFile::SetCloseType(const std::string& value)
{
    SetValue(kSetting, kCloseType, value);
}
std::string CConfigFile::GetSpeedLimit()
{
    return GetString(kSetting, kSpeedLimit);
}
void CConfigFile::SetSpeedLimit(const std::string& value)
{
    SetValue(kSetting, kSpeedLimit, value);
}
std::string CConfigFile::GetUserUrl()
{
    return GetString(kSetting, kUserUrl);
}
void CConfigFile::SetUserUrl(const std::string& value)
{
    SetValue(kSetting, kUserUrl, value);
}
std::string CConfigFile::GetPrivacyUrl()
{
    return GetString(kSetting, kPrivacyUrl);
}
void CConfigFile::SetPrivacyUrl(const std::string& value)
{
    SetValue(kSetting, kPrivacyUrl, value);
}
std::string CConfigFile::GetLanguage()
{
    return GetString(kSetting, kLanguage);
}
void CConfigFile::SetLanguage(const std::string& value)
{
    SetValue(kSetting, kLanguage, value);
}
// kSwitch is shared with the GAME_LOG section read by GetGameLogSwitch; the section passed
// alongside it tells the two values apart.
std::string CConfigFile::GetVcRedistSwitch()
{
    return GetString(kVcRedist, kSwitch);
}
std::string CConfigFile::GetVcRedistVersion1()
{
    return GetString(kVcRedist, kVersion1);
}
std::string CConfigFile::GetVcRedistVersion2()
{
    return GetString(kVcRedist, kVersion2);
}
std::string CConfigFile::GetVcRedistVersion3()
{
    return GetString(kVcRedist, kVersion3);
}
std::string CConfigFile::GetVcRedistVersion4()
{
    return GetString(kVcRedist, kVersion4);
}
std::string CConfigFile::GetVcRedistDownloadUrl()
{
    return GetString(kVcRedist, kDownloadUrl);
}
std::string CConfigFile::GetVcRedistFlag()
{
    return GetString(kVcRedist, kFlag);
}
std::string CConfigFile::GetNetTryData()
{
    return GetString(kNetTry, kNetTryData);
}
void CConfigFile::SetNetTryData(const std::string& value)
{
    SetValue(kNetTry, kNetTryData, value);
}
std::string CConfigFile::GetSlentSwitch()
{
    return GetString(kNetTry, kSlentSwitch);
}
void CConfigFile::SetSlentSwitch(const std::string& value)
{
    SetValue(kNetTry, kSlentSwitch, value);
}
std::string CConfigFile::GetAutoDownPath()
{
    return GetString(kFeatureDown, kAutoDownPath);
}
void CConfigFile::SetAutoDownPath(const std::string& value)
{
    SetValue(kFeatureDown, kAutoDownPath, value);
}
std::string CConfigFile::GetEnableAutoDown()
{
    return GetString(kFeatureDown, kEnableAutoDown);
}
void CConfigFile::SetEnableAutoDown(const std::string& value)
{
    SetValue(kFeatureDown, kEnableAutoDown, value);
}
std::string CConfigFile::GetReserveGameSwitch()
{
    return GetString(kFeatureDown, kReserveGameSwitch);
}
void CConfigFile::SetReserveGameSwitch(const std::string& value)
{
    SetValue(kFeatureDown, kReserveGameSwitch, value);
}
std::string CConfigFile::GetFirstPopFeatureDonwDlg()
{
    return GetString(kFeatureDown, kFirstPopFeatureDonwDlg);
}
void CConfigFile::SetFirstPopFeatureDonwDlg(const std::string& value)
{
    SetValue(kFeatureDown, kFirstPopFeatureDonwDlg, value);
}
std::string CConfigFile::GetGameLogSwitch()
{
    return GetString(kGameLog, kSwitch);
}
std::string CConfigFile::GetGameLogPath()
{
    return GetString(kGameLog, kPath);
}
// Writes the gamesavepath key of the GAME section; this file has no getter for it.
void CConfigFile::SetGameSavePath(const std::string& value)
{
    SetValue(kGame, kGameSavePath, value);
}
