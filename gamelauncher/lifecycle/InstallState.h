#pragma once
#include <Win32.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "GamePackage.h"
#include "LifecycleSteps.h"
#include "models/GameInfo.h"
#include "runtime/FileMd5Item.h"

// The local install state: where the package of the answer lies in the install folder,
// the MD5 of that local copy, and the decision that sorts the package into the download
// or the unpack queue and picks the one main button.

// The local file name of a package address: the text after its last '/' (the whole
// address when it has none); "" when that text is not a safe file name (IsSafeFileName),
// so that an address of the service can never name a file outside the install folder.
std::string PackageFileName(const std::string& url);

// installPath (ending with '\') followed by the file name of url; false, path "", when
// the name is not safe or installPath is empty.
bool PackageLocalPath(const std::wstring& installPath, const std::string& url, std::wstring& path);

// How hashing one file ended.
enum class FileHashOutcome {
    Missing,    // the file does not open for reading
    Unreadable, // it exists but cannot be read to its end
    Hashed,     // md5 holds its lower-case digest
    Stopped,    // the stop flag was seen: the digest is incomplete and md5 stays ""
};

// The MD5 of the file at path with a CMD5 of the caller's own, asking stop (may be null)
// between blocks; md5 "" unless Hashed. Any thread; several may run at once.
FileHashOutcome HashFileMd5(const std::wstring& path, const std::atomic<bool>* stop, std::string& md5);
// The same for a file the caller has open for reading, from its current position to its
// end; the handle stays open.
FileHashOutcome HashOpenFileMd5(HANDLE file, const std::atomic<bool>* stop, std::string& md5);

// What hashing the local copy of the package needs (the GetFileMD5Thread worker).
struct LocalHashRequest {
    std::wstring installPath; // the settings' install folder, ending with '\'
    std::string url;          // m_package.url
    int generation = 0;       // the check's number
    // The hashing workers' one stop flag (set when the window closes). May be null.
    const std::atomic<bool>* stop = nullptr;
};

struct LocalHashResult {
    int generation = 0;
    bool stopped = false;    // the stop flag ended the hashing: store nothing, post nothing
    bool unsafeName = false; // the address names no safe file: no local copy is looked at
    FileHashOutcome hash = FileHashOutcome::Missing;
    std::string localPath; // for m_package.localPath (UTF-8); "" with unsafeName
    std::string localMd5;  // for m_package.localMd5; "" when missing or unreadable
    LifecycleSteps steps;  // WM_LOCAL_MD5_READY, unless stopped
};

// Hashes the local copy of the package. Never throws. Hashing worker.
LocalHashResult HashLocalPackage(const LocalHashRequest& request);

// The states the install decision ends in.
enum class InstallCase {
    NoPackage, // files are missing but the answer names no package: nothing is deleted,
               // btn_cannotdown (disabled) is shown
    Unpack,    // A1: the complete package lies on the disk; unpack it at once
    Ready,     // A2a: nothing to do, the game is there: play
    Reinstall, // A2b: nothing to do but the executable or the version file is gone
    Download,  // B1a: not installed, no local copy
    Continue,  // B1b: not installed, a partial or other file lies there
    Update,    // B2: installed, a package to fetch
};

// What the decision (the GetFilesMd52 step) needs: the package as hashing left it and
// the road's state as it stands.
struct InstallDecisionRequest {
    GamePackage package;           // m_package with localPath and localMd5
    GameInfo gameInfo;             // m_gameInfo, the version answer
    std::wstring installPath;      // the settings' install folder, ending with '\'
    std::wstring installedVersion; // the settings' game version; "" when not installed
    double totalDownloadSize = 0;  // m_totalDownloadSize as it stands
    int packageCount = 0;          // m_packageCount as it stands
    int64_t startTimeMs = 0;       // base of the events' cost
    int generation = 0;
    const std::atomic<bool>* stop = nullptr; // ends the reinstall's size query early
};

// What the window stores and does, in this order: the fields; the main button (shown,
// enabled or not); the texts; the remembered auto-button; startUnpack or the update
// prompt; then the steps. The window hides label_compremd5 in every case.
struct InstallDecision {
    int generation = 0;
    InstallCase state = InstallCase::NoPackage;
    // For the fields of the same names (replace them).
    GamePackage package;
    std::vector<std::string> downloadQueue;
    std::vector<std::wstring> unpackQueue;
    std::vector<FileMd5Item> unpackRecords;
    double totalDownloadSize = 0;
    int packageCount = 0;
    // The records file of the answer's version (GetFileMd5ListPath): "" when the version
    // is not version-like text, and then no records file is read or deleted.
    std::wstring recordsPath;
    bool recordsRead = false; // it existed and was read into unpackRecords
    // m_currentDownloadUrl = currentDownloadUrl when setCurrentDownloadUrl (Continue).
    bool setCurrentDownloadUrl = false;
    std::wstring currentDownloadUrl;
    // The one main button ("btn_startgame", "btn_download", "btn_continuedownload",
    // "btn_updategame") and whether it is enabled.
    std::wstring mainButton;
    bool mainButtonEnabled = true;
    // The button WM_AUTO_EXECUTE will click (SetAutoExecuteBtn); "" remembers none.
    std::wstring autoExecuteButton;
    int status = 0; // the status report's number (also among the steps)
    std::string statusText;
    bool setIdle = false;     // m_isIdle = 1
    bool setIsUpdate = false; // m_isUpdate = 1 (Update)
    // Update: empty the settings' stored package path and MD5 (gamepackagepath, gamepackagemd5).
    bool clearStoredPackage = false;
    // Reinstall: empty the settings' game version (the version file is deleted already).
    bool forgetInstalledVersion = false;
    // Unpack: label_uncompress with UNCOMPRESS_GAME and "0%", uncompress_progress 0 and
    // shown, then UncompressGame.
    bool startUnpack = false;
    // Update without "_sdk_diff": PostGameUpdatePop.
    bool postUpdatePop = false;
    // Reinstall: lab_step shows versionLine; label_speed, label_time and label_perent
    // are emptied and shown.
    std::wstring versionLine;
    bool clearProgressTexts = false;
    // The B cases and the reinstall: m_downloadedSize = 0, SetJobDone(0) and
    // SetJobTotal(jobTotal) on the package downloader.
    bool resetJob = false;
    double jobTotal = 0;
    // Reinstall: the files it deleted and the addresses whose size it asked.
    bool recordsDeleted = false;
    bool versionFileDeleted = false;
    std::vector<std::string> sizeQueries;
    // Reinstall: the full package's size is to be asked of the servers, off the UI
    // thread (QueryReinstallSize on a worker); until its message the answer's size stands.
    bool queryReinstallSize = false;
    // Events (the reinstall's, the status report), WM_AUTO_UPDATE_GAME when the update
    // starts by itself, TIMER_COMPARE_MD5_DOTS killed, and always WM_AUTO_EXECUTE last.
    LifecycleSteps steps;
};

// Sorts the package and chooses the state. Reads the records file, and for the
// reinstall deletes the records and version files and asks for the full package's size
// (queryReinstallSize). Never throws. UI thread; it never waits on a server.
InstallDecision DecideInstallState(const InstallDecisionRequest& request);

// What the reinstall's size query found (WM_REINSTALL_SIZE_READY).
struct ReinstallSizeResult {
    int generation = 0;
    bool stopped = false; // the stop ended it: nothing to store
    std::string url;      // the package whose size it is
    double size = 0;      // the size found, else the answer's
    bool sizeFromServer = false;
    std::vector<std::string> sizeQueries;
    LifecycleSteps steps; // the failed queries' events
};

// Asks the size of package.url, then of its backups, as the game data does. Never
// throws. The reinstall's size worker.
ReinstallSizeResult QueryReinstallSize(const GameInfo& info, const GamePackage& package, int generation,
                                       const std::atomic<bool>* stop);
