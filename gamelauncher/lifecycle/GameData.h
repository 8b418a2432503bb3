#pragma once
#include <Win32.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GamePackage.h"
#include "LifecycleSteps.h"
#include "models/GameInfo.h"
#include "runtime/FileMd5Item.h"

// The game data of a version answer: which one package the installed game needs (the
// update patch that starts from the installed version, or the full package), its
// addresses, checksum and sizes, and its real size asked of the download servers.

// What the game-data step needs.
struct GameDataRequest {
    GameInfo gameInfo;                 // the version answer
    std::wstring installedGameVersion; // "" when no game is installed
    int generation = 0;                // the check's number (CCheckGeneration)
    // False once the main window is gone; asked after a successful size query.
    std::function<bool()> windowAlive;
    const std::atomic<bool>* stop = nullptr; // set: end without arming the timer
};

// What the game-data step found.
struct GameDataResult {
    int generation = 0;
    bool windowGone = false; // the window went away (or stop was set): drop everything
    GamePackage package;     // for m_package
    bool sizeFromServer = false;
    std::vector<std::string> sizeQueries; // the addresses asked, in order
    // The events in their order, then TIMER_GAME_INFO_READY armed (not when windowGone).
    LifecycleSteps steps;
};

// The package the installed version needs, with the answer's sizes; no request.
// kind -1 (and an empty record) when the installed version is the answer's and no patch
// starts from it.
GamePackage ChooseGamePackage(const GameInfo& info, const std::wstring& installedGameVersion);

// A size field of the answer as bytes: a decimal integer from 0 to the largest signed
// 64-bit value, digits only. Anything else is no size: 0, with a log line (none for "").
double ParsePackageSize(const std::string& text);

// A size held as a double as whole bytes: 0 below 1 (and for NaN), the largest signed
// 64-bit value at and above 2^63.
long long WholeBytes(double size);

// The size to take when no server gave one: the answer's package_size, for an update
// patch too (the answer's diff_package_size is not a size the launcher takes).
double FallbackPackageSize(const GameInfo& info, const GamePackage& package);

// Asks the size of package.url, then of each backup address in order, as the game data
// does: the events of failed queries go to steps, the addresses asked to sizeQueries, and
// the size found (else FallbackPackageSize) into package.size. windowAlive (may be null)
// is asked after a successful query of url; false, size untouched, when it said no or
// stop was set. Never throws for a failed query.
bool QueryPackageSize(const GameInfo& info, GamePackage& package, const std::function<bool()>& windowAlive,
                      const std::atomic<bool>* stop, LifecycleSteps& steps, std::vector<std::string>& sizeQueries,
                      bool& sizeFromServer);

// Chooses the package and asks its size with CCurlHelper::GetRemoteFileSize: url, then
// each backup address in order. Never throws. Game-data worker.
GameDataResult RunGameData(const GameDataRequest& request);

// What a new check throws away of the earlier one's road: the answer, the package, the
// queues, the background address and the download and unpack totals.
struct InstallRoadState {
    GameInfo* gameInfo = nullptr;
    GamePackage* package = nullptr;
    std::vector<std::string>* downloadQueue = nullptr;
    std::vector<std::string>* downloadedUrls = nullptr;
    std::vector<std::wstring>* unpackQueue = nullptr;
    std::vector<FileMd5Item>* unpackRecords = nullptr;
    std::string* bgImageUrl = nullptr;
    double* totalDownloadSize = nullptr;
    double* downloadedSize = nullptr;
    int* packageCount = nullptr;
    int* unpackedCount = nullptr;
    int* isUpdate = nullptr;
};

// Empties every field that state names (null ones are skipped). UI thread.
void ResetInstallRoad(const InstallRoadState& state);

// Whether the service's game_exe may name the game's executable: a relative path inside
// the install folder whose parts between '\' or '/' are each a safe file name
// (IsSafeFileName: no drive, no "." or ".." part, no device name, no trailing dot or
// blank, no control characters or ':'), not empty.
bool IsSafeGameExePath(const std::string& gameExe);

// installPath (ending with '\') followed by gameExe with '/' turned into '\'; false,
// exePath "", when gameExe is not safe or installPath is empty.
bool BuildGameExePath(const std::wstring& installPath, const std::string& gameExe, std::wstring& exePath);

// The deepest folder of path (a folder, '\' separated) that exists, the path itself
// when it does; a drive root as "D:\"; "" when not even the drive exists.
std::wstring DeepestExistingFolder(const std::wstring& path);

// Free space for unpacking on the file system that holds the install folder (measured at
// its deepest existing folder, so a folder not made yet is measured where it will be).
struct UnpackSpace {
    double freeMb = 0;         // free megabytes; -1 when the file system cannot be asked
    double neededMb = 0;       // the package's unpacked size in megabytes
    bool enough = true;        // needed is not more than free (true when free is unknown)
    std::wstring measuredPath; // the folder whose file system was asked; "" when none exists
};
UnpackSpace CheckUnpackSpace(const std::wstring& installPath, double uncompressedBytes);

// Whether a file can be made in the install folder (a probe file, removed at once); true
// when the folder does not exist yet (it is made when the download starts). error gets the
// system's error of a failed probe.
bool CanWriteInstallFolder(const std::wstring& installPath, DWORD& error);
