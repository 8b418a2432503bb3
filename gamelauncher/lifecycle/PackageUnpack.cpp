/*
 * Runs the extraction of one package on the unpack worker and turns its result code into an
 * outcome, plus the status event and window message the worker posts; it also builds the record
 * that ties an unpacked file to its address. RunUnpack gives Uncompress a progress callback whose
 * user data carries the request, so the percent sink and the cancel flag are reached through it. A
 * thrown exception counts as a failed extraction. On success the archive is deleted before the
 * success message is queued; a failure while the cancel flag is set yields no steps.
 */
#include "PackageUnpack.h"

#include <exception>

#include "ArchiveApi.h"
#include "InstallState.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StatusReport.h"
#include "StringUtil.h"

namespace {

// What the extraction's progress callback reaches through its user data.
struct CUnpackProgress {
    const UnpackRequest* request;
    // Starts below any reachable percent, so the first report, even 0, is passed on.
    int lastPercent = -1;
};

// The wrapper's progress callback: hands each new whole percent on and answers false once
// the close asked for a cancel, which ends the extraction.
bool UncompressProgressCallback(float percent, void* userData)
{
    auto* progress = static_cast<CUnpackProgress*>(userData);
    const UnpackRequest& request = *progress->request;
    // The percent is truncated, then clamped: 42.9 gives 42, and 130 gives 100.
    int whole = static_cast<int>(percent);
    if (whole < 0) whole = 0;
    if (whole > 100) whole = 100;
    // The library reports far more often than the percent changes; the window needs each
    // step once.
    if (whole != progress->lastPercent && request.progress) {
        progress->lastPercent = whole;
        request.progress(whole);
    }
    // Returning false ends the extraction; with no cancel flag given, it never stops early.
    return request.cancel == nullptr || request.cancel->load() == 0;
}

LifecycleStep StatusStep(int status, const std::string& text, int64_t startTimeMs)
{
    // The event's cost runs from startTimeMs to now.
    return LifecycleStep::Event(BuildLauncherStatusEvent(status, text, startTimeMs, CurrentTimeMs()));
}

} // namespace

UnpackResult RunUnpack(const UnpackRequest& request)
{
    UnpackResult result;
    const std::string path = WStringToUtf8(request.archivePath);
    try {
        // progress lives on this frame, which outlasts the Uncompress call that uses it.
        CUnpackProgress progress{&request};
        result.code = Uncompress(request.archivePath.c_str(), request.outputFolder.c_str(), UncompressProgressCallback,
                                 &progress);
    } catch (const std::exception& e) {
        LOG_ERROR("unpacking " + path + " failed: " + e.what());
        // An exception is handled below as an ordinary failure, including the cancel check.
        result.code = UNCOMPRESS_EXTRACT_FAILED;
    }
    if (result.code == UNCOMPRESS_OK) {
        result.outcome = UnpackOutcome::Unpacked;
        result.steps.push_back(
            StatusStep(kStatusUncompressDone, "uncompress package finished: " + path, request.startTimeMs));
        LOG_INFO("解压成功:" + path);
        // Before the success message: its handler may start the next package at once.
        if (request.deleteArchive) {
            // fileDeleted stays false when deleteArchive is off.
            result.fileDeleted = ForceDeleteFile(request.archivePath);
            if (!result.fileDeleted) LOG_ERROR("the unpacked package could not be deleted: " + path);
        }
        result.steps.push_back(LifecycleStep::Post(WM_UNCOMPRESS_SUCCESS, static_cast<WPARAM>(request.generation)));
        return result;
    }
    LOG_INFO(FormatString("解压失败:%s code:%d", path.c_str(), result.code));
    // A failing code while the cancel flag is set is taken as the close's cancel, with no event or
    // message, whatever else made it fail.
    if (request.cancel != nullptr && request.cancel->load() != 0) {
        LOG_INFO("解压失败:用户手动触发");
        result.outcome = UnpackOutcome::Cancelled;
        return result;
    }
    result.outcome = UnpackOutcome::Failed;
    result.steps.push_back(StatusStep(kStatusUncompressFailed,
                                      FormatString("compress file failed: %s,code=%d", path.c_str(), result.code),
                                      request.startTimeMs));
    result.steps.push_back(LifecycleStep::Post(WM_UNCOMPRESS_FAILED, static_cast<WPARAM>(request.generation)));
    return result;
}

FileMd5Item UnpackRecordFor(const std::wstring& path, const std::wstring& installPath, const GamePackage& package,
                            const std::vector<std::string>& downloadedUrls)
{
    FileMd5Item record;
    record.name = WStringToUtf8(path);
    std::wstring local;
    // The package's own address wins over downloaded ones and is the only one that brings an MD5,
    // upper-cased.
    if (!package.url.empty() && PackageLocalPath(installPath, package.url, local) && local == path) {
        record.strurl = package.url;
        record.md5 = package.md5;
        ToUpperInPlace(record.md5);
        return record;
    }
    for (const std::string& url : downloadedUrls) {
        if (PackageLocalPath(installPath, url, local) && local == path) {
            record.strurl = url;
            // The first downloaded address that maps to path wins; md5 stays empty, and with no
            // match at all only the name is set.
            break;
        }
    }
    return record;
}
