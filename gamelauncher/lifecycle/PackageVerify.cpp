/*
 * Hashes the downloaded package on a worker, then on the UI thread compares that hash with the
 * answer's MD5 to choose between unpacking and downloading again. HashDownloadedPackage derives
 * the local file from the package address and hashes it under the stop flag. Unless stopped, it
 * queues status 10 and WM_PACKAGE_MD5_READY, after which ComparePackageMd5 reads localPath and
 * localMd5 from the stored package. A file whose address names no safe file, or whose hashing
 * threw, reaches the comparison with an empty MD5, which never matches, so it ends in a new
 * download.
 */
#include "PackageVerify.h"

#include <exception>

#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StatusReport.h"
#include "StringUtil.h"

namespace {

std::string Upper(std::string text)
{
    ToUpperInPlace(text);
    return text;
}

LifecycleStep StatusStep(int status, int64_t startTimeMs)
{
    return LifecycleStep::Event(
        BuildLauncherStatusEvent(status, LauncherStatusText(status), startTimeMs, CurrentTimeMs()));
}

} // namespace

bool Md5Matches(const std::string& localMd5, const std::string& serverMd5)
{
    // An unreadable file has no MD5, and an answer without one proves nothing: neither may
    // pass for a match.
    if (localMd5.empty() || serverMd5.empty()) return false;
    // Letter case is ignored: "ab12" matches "AB12".
    return Upper(localMd5) == Upper(serverMd5);
}

PackageHashResult HashDownloadedPackage(const PackageHashRequest& request)
{
    PackageHashResult result;
    result.generation = request.generation;
    try {
        LOG_INFO("开始获取下载文件MD5");
        std::wstring path;
        if (PackageLocalPath(request.installPath, request.url, path)) {
            result.localPath = WStringToUtf8(path);
            result.hash = HashFileMd5(path, request.stop, result.localMd5);
            if (result.hash == FileHashOutcome::Stopped) {
                result.stopped = true;
                // A stopped hash stores no partial digest and queues no steps.
                result.localMd5.clear();
                return result;
            }
        } else {
            // localPath and localMd5 stay empty, but the steps are still queued, so the comparison
            // runs and ends in a mismatch.
            LOG_ERROR("the package address names no safe file name: " + request.url);
        }
    } catch (const std::exception& e) {
        // localPath may already be set here, while the digest is dropped.
        result.localMd5.clear();
        LOG_ERROR(std::string("hashing the downloaded package failed: ") + e.what());
    }
    LOG_INFO("所有文件MD5获取完成，开始解压");
    result.steps.push_back(StatusStep(kStatusCompareFinished, request.startTimeMs));
    result.steps.push_back(LifecycleStep::Post(WM_PACKAGE_MD5_READY));
    return result;
}

PackageCheckResult ComparePackageMd5(const PackageCheckRequest& request)
{
    PackageCheckResult result;
    result.generation = request.generation;
    result.package = request.package;
    GamePackage& package = result.package;
    LOG_INFO("开始对比本地文件MD5和线上文件MD5");
    package.localMd5 = Upper(package.localMd5);
    package.md5 = Upper(package.md5);
    if (Md5Matches(package.localMd5, package.md5)) {
        result.matched = true;
        result.packageCount = 1;
        LOG_INFO("MD5一致");
        LOG_INFO("开始解压");
        result.mainButton = L"btn_startgame";
        result.mainButtonEnabled = false;
        result.startUnpack = true;
        result.status = kStatusUncompressPackage;
        result.steps.push_back(StatusStep(result.status, request.startTimeMs));
        return result;
    }
    LOG_INFO("MD5不一致，需要重新下载,本地MD5:" + package.localMd5 + " 线上MD5:" + package.md5);
    // Nothing is deleted when hashing named no file; fileDeleted then stays false.
    if (!package.localPath.empty()) result.fileDeleted = ForceDeleteFile(Utf8ToWString(package.localPath));
    result.totalDownloadSize = package.size;
    // The queue is replaced by the main address alone, and the job total becomes the package size.
    result.downloadQueue.push_back(package.url);
    LOG_INFO("文件错误");
    result.showFileError = true;
    result.resetJob = true;
    result.mainButton = L"btn_download";
    result.mainButtonEnabled = true;
    result.status = kStatusShowDownload;
    result.steps.push_back(StatusStep(result.status, request.startTimeMs));
    return result;
}
