/*
 * Maps the fixed launcher statuses to their texts and builds the status event with the launcher's
 * version, the status, its text and the elapsed time. The event is posted asynchronously.
 */
#include "StatusReport.h"
#include "events/EventParams.h"

#include <json/json.h>

#include "LauncherConstants.h"
#include "StringUtil.h"

// Statuses 7, 8, 11 and 12, like any unknown value, fall to the default and get "".
const char* LauncherStatusText(int status)
{
    switch (status) {
    case kStatusUpdateLauncher:
        return "update launcher";
    case kStatusUncompressPackage:
        return "uncompress game package";
    case kStatusShowStartGame:
        return "show start game btn";
    case kStatusShowDownload:
        return "show download game btn";
    case kStatusShowContinueDownload:
        return "show continue download game btn";
    case kStatusShowUpdateDownload:
        return "show update download game btn";
    case kStatusComparePackageMd5:
        return "compare package md5";
    case kStatusCompareFinished:
        return "compare package finished";
    default:
        return "";
    }
}

LauncherEvent BuildLauncherStatusEvent(int status, const std::string& text, int64_t startTimeMs, int64_t nowMs)
{
    CEventParams params;
    params["launcher_version"] = WStringToUtf8(kLauncherVersion);
    params["status"] = status;
    params["status_msg"] = text;
    // The cost is a plain difference: a start of 1000 ms and a now of 3500 ms give 2500.
    params["cost"] = Json::Int64(nowMs - startTimeMs);
    return MainEvent(L"launcher_mainInterface.0.show", params);
}

void ReportLauncherStatus(int status, std::string text, int64_t startTimeMs)
{
    // The time is read when the report is made, so the cost runs up to this call rather than to
    // when the status was reached.
    PostLauncherEvent(true, BuildLauncherStatusEvent(status, text, startTimeMs, CurrentTimeMs()));
}
