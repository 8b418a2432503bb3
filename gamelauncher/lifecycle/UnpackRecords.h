#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "LifecycleSteps.h"
#include "runtime/FileMd5Item.h"

// The step after each unpacked package (UncompressSuccess): the package leaves the unpack
// queue, its record joins the install records of the answer's game version, which are
// rewritten whole, and after the last package the installation is complete.

struct UnpackFinishRequest {
    std::vector<std::wstring> unpackQueue;  // m_unpackQueue
    std::wstring currentUnpackFile;         // m_currentUnpackFile, the file just unpacked
    std::vector<FileMd5Item> unpackRecords; // m_unpackRecords
    FileMd5Item record;                     // the record of that file (UnpackRecordFor)
    std::string gameVersion;                // the answer's game_version (UTF-8)
    int64_t startTimeMs = 0;
};

// What the window stores and does. With more: m_unpackedCount + 1, then UncompressGame.
// Otherwise, in this order: the settings' game version = gameVersion and SaveConfig
// (which writes gameversion into the game's configuration file), lab_step = versionLine,
// AddGamesToFirewall, the progress hidden and btn_startgame enabled, shown and remembered
// for the automatic click, m_isIdle = 1, one flash of the taskbar button, then the steps.
struct UnpackFinishResult {
    // For the fields of the same names (replace them).
    std::vector<std::wstring> unpackQueue;
    std::vector<FileMd5Item> unpackRecords;
    // The records file of gameVersion (GetFileMd5ListPath): "" when the version is not
    // version-like text, and then no file is written.
    std::wstring recordsPath;
    bool recordsWritten = false;
    bool more = false; // packages are left in the queue
    // All unpacked:
    std::wstring gameVersion; // for the settings' game version
    std::wstring versionLine; // LUANCHER_UPDATE_VERSION with the new version twice
    // Status 3 "show start game btn", then WM_AUTO_EXECUTE; empty with more.
    LifecycleSteps steps;
};

// Removes the file from the queue, records it and writes the records file. Never throws.
// UI thread.
UnpackFinishResult FinishUnpackedPackage(const UnpackFinishRequest& request);
