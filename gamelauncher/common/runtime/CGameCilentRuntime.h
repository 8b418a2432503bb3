#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "DlcInfo.h"
#include "FileMd5Item.h"

class CConfigFile;

// Address of Microsoft's page for its latest supported runtime redistributable: the
// default of VC_REDIST download_url.
#ifndef LAUNCHER_VC_REDIST_URL_TEXT
#define LAUNCHER_VC_REDIST_URL_TEXT "https://learn.microsoft.com/en-us/cpp/windows/latest-supported-vc-redist"
#endif

// The launcher's in-memory copy of its settings ("default.conf" and the game version
// file) with a few values that live for the run. The UI thread reads and writes the
// plain members and runs the saves; the values that worker threads write (the game-log
// folder and switch, the network diagnosis data, the silent switch and the
// open-for-download flag) are locked or atomic.
class CGameCilentRuntime {
public:
    // The process-wide runtime, created and loaded on first use; never null.
    static CGameCilentRuntime* GetInstance();
    // For tests that start another run in this process: the next GetInstance makes and
    // loads a new runtime; the old one stays until the exit for a thread that still holds it.
    static void ResetInstance();

    // Loads every value (the program itself uses GetInstance).
    CGameCilentRuntime();
    ~CGameCilentRuntime();
    CGameCilentRuntime(const CGameCilentRuntime&) = delete;
    CGameCilentRuntime& operator=(const CGameCilentRuntime&) = delete;

    // Fills the values from "default.conf" and, when the game folder is set, the game
    // version file; empty texts take their defaults.
    void LoadConfig();
    // Writes the settings (not VC_REDIST, not GAME_LOG) to "default.conf" and, when the
    // game folder is set, the game version and DLC list to the game version file; only
    // keys whose text differs from the file's are written.
    void SaveConfig();
    // Sets the four FEATURE_DOWN values in store, or, when store is null, in a store of
    // its own that is saved at once.
    void SaveFeatureDownConfig(CConfigFile* store);
    // Writes the values the cloud configuration controls (VC_REDIST, GAME_LOG).
    void ApplyCloudConfig();

    // Replaces the game-log folder, a folder relative to the game folder (UTF-8). A
    // path that is absolute or has a ".." component is refused: the folder becomes
    // empty and the result is false.
    bool SetSharedText(const std::string& path);
    // Copy of the game-log folder.
    std::string GetSharedText();
    // The folder of the game's own data and logs (see the .cpp); never fails.
    std::wstring GetGamePersistentDataDir();
    // For tests that give this process other known folders: the fallback of the folder
    // above is formed again at its next use.
    static void ForgetPersistentDataFallback();

    // Reads the game version file at path into version and the DLC list; a file that
    // does not open gives an empty version and list.
    void ReadGameVersionFile(std::wstring& version, const std::wstring& path);
    // Writes version and the DLC list into the game version file at path, creating it
    // when missing; an empty version writes nothing.
    void WriteGameVersionFile(const std::wstring& path, const std::wstring& version);
    // The unpack records of the file at path (see ReadFileMd5Records).
    int ReadFileMd5List(const std::wstring& path, std::vector<FileMd5Item>& records);

    // The network diagnosis data (standard Base64), safe from any thread.
    std::string GetNetTryData();
    void SetNetTryData(const std::string& data);

    // The game version file of a game folder that ends with '\'.
    static std::wstring GameVersionFilePath(const std::wstring& gameFolder);

    std::wstring m_gameSavePath;    // GAME gamesavepath: the game folder, ends with '\'
    std::wstring m_gameVersion;     // from the game version file; "" when not installed
    std::wstring m_downloadSpeed;   // DOWNLOAD speed
    std::wstring m_bgImagePath;     // BGIMAGE imagepath
    std::wstring m_gamePackagePath; // GAME gamepackagepath
    std::wstring m_gamePackageMd5;  // GAME gamepackagemd5
    std::wstring m_reOs, m_reCpu, m_reMemory, m_reDisplayCard, m_reDirectx, m_reStorage;       // GAMECONFIG re_*
    std::wstring m_lowOs, m_lowCpu, m_lowMemory, m_lowDisplayCard, m_lowDirectx, m_lowStorage; // GAMECONFIG low_*
    std::wstring m_autoStart;       // SETTING auto_start: "true" / "false"
    std::wstring m_startAfterGame;  // SETTING start_after_game: "true" shows the launcher after the game
    std::wstring m_closeType;       // SETTING close_type: "2" exits, anything else hides to the tray
    std::wstring m_speedLimit;      // SETTING speed_limit: KB/s, "0" or "" no limit
    std::wstring m_userUrl;         // SETTING user_url
    std::wstring m_privacyUrl;      // SETTING privacy_url
    std::wstring m_language;        // SETTING language: a language code, "" follows the system
    std::vector<DlcInfo> m_dlcList; // from the game version file

    int m_vcRedistSwitch = 1;    // VC_REDIST switch
    int m_vcRedistVersion1 = 14; // VC_REDIST version1 to version4
    int m_vcRedistVersion2 = 40;
    int m_vcRedistVersion3 = 33810;
    int m_vcRedistVersion4 = 0;
    std::wstring m_vcRedistDownloadUrl; // VC_REDIST download_url
    // Held by the cloud configuration while it replaces the VC_REDIST values and saves
    // them; taken before the game-log lock when both are held.
    std::mutex m_cloudLock;
    int m_vcRedistFlag = 1; // VC_REDIST flag

    std::atomic<int> m_gameLogSwitch{0};       // GAME_LOG switch: 1 puts the game-log folder in force
    std::atomic<int> m_slentSwitch{0};         // NET_TRY SlentSwitch: 1 runs the silent diagnosis
    int m_enableAutoDown = 1;                  // FEATURE_DOWN EnableAutoDown
    int m_reserveGameSwitch = 0;               // FEATURE_DOWN ReserveGameSwitch
    std::string m_autoDownPath;                // FEATURE_DOWN AutoDownPath (UTF-8)
    std::atomic<bool> m_openForDownload{true}; // false while only a reservation is possible
    int m_firstPopFeatureDonwDlg = 1;          // FEATURE_DOWN FirstPopFeatureDonwDlg

private:
    std::string m_gameLogPath; // GAME_LOG path, guarded by m_gameLogLock
    std::mutex m_gameLogLock;
    std::string m_netTryData; // NET_TRY NetTryData, guarded by m_netTryLock
    std::mutex m_netTryLock;
};

// Whether the build's game id is one of the games whose data folder lies inside the
// game folder.
bool IsKnownGameId();

// Whether path (UTF-8, '\' or '/' separated) is a relative path with no ".." component
// and no drive, so that joining it to a folder stays inside that folder.
bool IsSafeRelativePath(const std::string& path);
