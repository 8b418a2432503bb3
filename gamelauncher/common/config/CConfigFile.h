#pragma once
#include <map>
#include <set>
#include <string>

#include "ConfigText.h"

// The sectioned key=value store on "default.conf" (or on a file of the same format at
// an explicit path). Built on the stack for each read or write by one thread; the
// destructor saves. A save re-reads the file and merges only the keys this object
// changed, so stores on different threads keep each other's changes. Sections, keys
// and values are byte strings (UTF-8 in practice) compared byte by byte.
class CConfigFile {
public:
    // Opens "default.conf" in the folder of the game code under Documents, creating
    // the folder and an empty file when missing, and loads it.
    CConfigFile();
    // Opens the file at path (Windows form) without creating it; loaded receives the
    // load's result. An empty path is the default file (its folder is created, the
    // file is not).
    CConfigFile(const std::wstring& path, bool& loaded);
    // Saves this store's changes to its own file.
    ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // The key table of section, created empty when missing; valid for the store's life.
    ConfigKeyTable& GetSection(const std::string& section);
    // Copy of the value; a missing section or key is created empty (not marked changed).
    std::string GetString(const std::string& section, const std::string& key);
    // Sets the value; a different value is recorded as changed and saved later.
    void SetValue(const std::string& section, const std::string& key, const std::string& value);
    void SetString(std::string section, std::string key, std::string value);

    // Reads the file (UTF-8 path; empty: the store's own) into the store, adding to
    // what it holds. The first load fixes the store's path. False when the file does
    // not open.
    bool Load(const std::string& path);
    // Replaces the file (empty path: the store's own) with the whole store.
    void WriteFile(const std::string& path);
    // Merges this store's changed keys into the file as it is now (empty path: the
    // store's own), or writes the whole store when the file cannot be read, has no
    // section header or has a key before its first header. Nothing happens unless a
    // value changed since the last save.
    void Save(const std::string& path);
    // Frees every section and the path.
    void Clear();

    // The result of the load made by the constructor.
    bool IsLoaded() const { return m_loaded; }
    // The store's file as a UTF-8 path.
    const std::string& GetPath() const { return m_path; }

    // Typed accessors of "default.conf"; each reads or sets its fixed section and key.
    std::string GetLowStorage();
    std::string GetAutoStart();
    void SetAutoStart(const std::string& value);
    std::string GetStartAfterGame();
    void SetStartAfterGame(const std::string& value);
    std::string GetCloseType();
    void SetCloseType(const std::string& value);
    std::string GetSpeedLimit();
    void SetSpeedLimit(const std::string& value);
    std::string GetUserUrl();
    void SetUserUrl(const std::string& value);
    std::string GetPrivacyUrl();
    void SetPrivacyUrl(const std::string& value);
    std::string GetLanguage();
    void SetLanguage(const std::string& value);
    std::string GetVcRedistSwitch();
    std::string GetVcRedistVersion1();
    std::string GetVcRedistVersion2();
    std::string GetVcRedistVersion3();
    std::string GetVcRedistVersion4();
    std::string GetVcRedistDownloadUrl();
    std::string GetVcRedistFlag();
    std::string GetNetTryData();
    void SetNetTryData(const std::string& value);
    std::string GetSlentSwitch();
    void SetSlentSwitch(const std::string& value);
    std::string GetAutoDownPath();
    void SetAutoDownPath(const std::string& value);
    std::string GetEnableAutoDown();
    void SetEnableAutoDown(const std::string& value);
    std::string GetReserveGameSwitch();
    void SetReserveGameSwitch(const std::string& value);
    std::string GetFirstPopFeatureDonwDlg();
    void SetFirstPopFeatureDonwDlg(const std::string& value);
    std::string GetGameLogSwitch();
    std::string GetGameLogPath();
    void SetGameSavePath(const std::string& value);

private:
    struct SnapshotTag {};
    // A store on utf8Path loaded under the caller's file lock, for the merge of a save.
    CConfigFile(const std::string& utf8Path, SnapshotTag);

    bool LoadLocked(const std::string& path);
    void WriteFileLocked(const std::string& path);
    void ForgetChanges();

    ConfigSectionMap m_sections;
    std::string m_path;
    bool m_malformed = false;
    bool m_dirty = false;
    bool m_loaded = false;
    std::map<std::string, std::set<std::string>> m_changedKeys;
    // Whether any load met a section header; a save merges only into such a file.
    bool m_sawHeader = false;
};
