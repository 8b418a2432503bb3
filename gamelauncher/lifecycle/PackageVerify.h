#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "GamePackage.h"
#include "InstallState.h"
#include "LifecycleSteps.h"

// The verification of a downloaded package: its MD5, on a worker, and the comparison
// with the answer's MD5 that starts the unpacking or deletes the file and queues the
// package again.

// What the hashing worker needs (CompareALLFileMD5Thread).
struct PackageHashRequest {
    std::wstring installPath; // the settings' install folder, ending with '\'
    std::string url;          // m_package.url: the local name always comes from it
    int64_t startTimeMs = 0;
    int generation = 0;
    // The hashing workers' one stop flag (set when the window closes). May be null.
    const std::atomic<bool>* stop = nullptr;
};

struct PackageHashResult {
    int generation = 0;
    bool stopped = false; // the stop flag ended it: no message, nothing to store
    FileHashOutcome hash = FileHashOutcome::Missing;
    std::string localPath; // for m_package.localPath; "" when the address names no safe file
    std::string localMd5;  // for m_package.localMd5; "" when missing or unreadable
    // Status 10 "compare package finished", then WM_PACKAGE_MD5_READY; empty when stopped.
    LifecycleSteps steps;
};

// Hashes the downloaded package. Never throws. Hashing worker.
PackageHashResult HashDownloadedPackage(const PackageHashRequest& request);

// Whether a local and a server MD5 are the same: equal ignoring letter case, and an
// empty text on either side never matches.
bool Md5Matches(const std::string& localMd5, const std::string& serverMd5);

// What the comparison (CompareAllFileMd5) needs.
struct PackageCheckRequest {
    GamePackage package; // m_package with localPath and localMd5 from the hashing
    int64_t startTimeMs = 0;
    int generation = 0;
};

// What the window stores and does. On a mismatch: the FILE_ERROR pop-up (NEED_REDOWN_FILE,
// no retry, no close) first, then m_downloadedSize = 0, SetJobDone(0) and
// SetJobTotal(totalDownloadSize), btn_download. On a match: btn_startgame shown and
// disabled, the unpack display, m_unpackedCount = 0, then UncompressGame. The window
// hides label_compremd5 and kills TIMER_COMPARE_MD5_DOTS in both cases; the steps hold
// the status report.
struct PackageCheckResult {
    int generation = 0;
    bool matched = false;
    GamePackage package; // for m_package: both MD5s upper-cased
    // For the fields of the same names (replace them).
    std::vector<std::string> downloadQueue; // [url] on a mismatch, else empty
    double totalDownloadSize = 0;           // the package's size on a mismatch, else 0
    int packageCount = 0;                   // 1 on a match, else 0
    bool fileDeleted = false;               // the mismatching file was deleted
    bool showFileError = false;             // the FILE_ERROR pop-up
    std::wstring mainButton;                // "btn_download" or "btn_startgame" (disabled)
    bool mainButtonEnabled = false;
    bool resetJob = false; // mismatch: the downloader's job starts again at 0 of totalDownloadSize
    bool startUnpack = false;
    int status = 0; // 4 mismatch, 2 match (also among the steps)
    LifecycleSteps steps;
};

// Compares the hash with the answer's MD5. Deletes the file on a mismatch. Never throws.
// UI thread.
PackageCheckResult ComparePackageMd5(const PackageCheckRequest& request);
