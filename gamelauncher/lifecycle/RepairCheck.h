#pragma once
#include <Win32.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LifecycleSteps.h"
#include "VersionFileInfo.h"
#include "models/GameInfo.h"

// The repair check: the version file of the installed game fetched from the version
// answer's addresses into the install folder, and every file it lists hashed against it.
// What is missing or different is the repair download's list.

// What the check needs (the DiffGameFilesThread worker).
struct RepairCheckRequest {
    std::wstring installPath; // the settings' install folder, ending with '\'
    GameInfo gameInfo;        // config_url(_backup), game_file_url(_backup)
    // The hashing workers' one stop flag (set when the window closes). May be null.
    const std::atomic<bool>* stop = nullptr;
    // Posts WM_REPAIR_CHECK_PROGRESS (files checked, files listed) as the check goes on.
    std::function<void(UINT message, WPARAM wParam, LPARAM lParam)> post;
};

struct RepairCheckResult {
    bool stopped = false;                     // the window is closing: store nothing, post nothing
    bool configFailed = false;                // the version file could not be fetched or read
    std::vector<VersionFileInfo> repairFiles; // for m_repairFiles
    int64_t repairTotalSize = 0;              // for m_repairTotalSize
    std::string gameVersion;                  // the build the version file describes
    // WM_REPAIR_CONFIG_FAILED, or WM_REPAIR_DOWNLOAD_START (also with nothing to repair);
    // the window stores the list before it does them.
    LifecycleSteps steps;
};

// The version file's place in the install folder.
std::wstring RepairVersionFilePath(const std::wstring& installPath);

// At most this many workers hash the listed files at once.
constexpr unsigned kMaxRepairHashWorkers = 4;

// How many workers hash a list of that many files: one per core, at most
// kMaxRepairHashWorkers, never more than the files, at least one.
unsigned RepairHashWorkers(size_t files);

// Hashes every listed file on RepairHashWorkers workers (a digest of its own each) and lists
// those that are missing, unreadable or different, in list order, with the sum of their
// sizes; post gets WM_REPAIR_CHECK_PROGRESS (0, n) and then (i, n) as the i-th file is done,
// from the worker that finished it, one call at a time. False when stop ended it: no file is
// started after the flag is seen and nothing more is posted. Any thread.
bool HashListedFiles(const std::vector<VersionFileInfo>& files, const std::atomic<bool>* stop,
                     const std::function<void(UINT, WPARAM, LPARAM)>& post, std::vector<VersionFileInfo>& repairFiles,
                     int64_t& repairTotalSize);

// Runs the whole check. Never throws. Repair worker.
RepairCheckResult RunRepairCheck(const RepairCheckRequest& request);
