#pragma once
#include <cstdint>
#include <string>

#include "LauncherEvents.h"

// Where the install road stands, reported as the event "launcher_mainInterface.0.show".
enum LauncherStatus {
    kStatusUpdateLauncher = 1,       // "update launcher"
    kStatusUncompressPackage = 2,    // "uncompress game package"
    kStatusShowStartGame = 3,        // "show start game btn"
    kStatusShowDownload = 4,         // "show download game btn"
    kStatusShowContinueDownload = 5, // "show continue download game btn"
    kStatusShowUpdateDownload = 6,   // "show update download game btn"
    kStatusDownloadDone = 7,         // "download package completed: " / "spare download file success: " + address
    kStatusDownloadFailed = 8,       // "download package failed: " / "spare download file failed: " + address, ...
    kStatusComparePackageMd5 = 9,    // "compare package md5"
    kStatusCompareFinished = 10,     // "compare package finished"
    kStatusUncompressDone = 11,      // "uncompress package finished: " + path
    kStatusUncompressFailed = 12,    // "compress file failed: %s,code=%d"
};

// The fixed status texts (statuses 1 to 6, 9 and 10); "" for the others, whose text the
// reporting step builds.
const char* LauncherStatusText(int status);

// The status event: {"launcher_version": the launcher's own version, "status", "status_msg"
// (UTF-8), "cost": nowMs - startTimeMs} on page "launcher_mainInterface".
LauncherEvent BuildLauncherStatusEvent(int status, const std::string& text, int64_t startTimeMs, int64_t nowMs);

// Posts the status event asynchronously with the current time. Any thread.
void ReportLauncherStatus(int status, std::string text, int64_t startTimeMs);
