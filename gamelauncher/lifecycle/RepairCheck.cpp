#include "RepairCheck.h"

#include "CGameVerOperator.h"
#include "InstallState.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

const char kRepairCheckWriter[] = "CGameLauncherWnd::DiffGameFilesThread";

// Fetches the version file from url into path; the path holds nothing after a failure.
bool FetchVersionFile(const std::string& url, const std::wstring& path, const std::atomic<bool>* stop)
{
    CCurlHelper curl;
    curl.SetStopFlag(stop);
    if (curl.DownloadFile(url, path) == 0) return true;
    LOG_INFO_W_AS(kRepairCheckWriter, L"下载资源修复配置文件失败" + Utf8ToWString(url) + L" 下载路径" + path);
    ForceDeleteFile(path);
    return false;
}

RepairCheckResult Check(const RepairCheckRequest& request)
{
    RepairCheckResult result;
    const GameInfo& info = request.gameInfo;
    CGameVerOperator* versions = CGameVerOperator::GetInstance();
    versions->SetConfig(WStringToUtf8(request.installPath), info.game_file_url, info.game_file_url_backup);

    const std::wstring path = RepairVersionFilePath(request.installPath);
    ForceDeleteFile(path);
    if (!FetchVersionFile(info.config_url, path, request.stop) &&
        !FetchVersionFile(info.config_url_backup, path, request.stop)) {
        if (request.stop && request.stop->load()) {
            // The window is closing: the stopped transfer is no failure to show.
            result.stopped = true;
            return result;
        }
        result.configFailed = true;
        result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
        return result;
    }
    LOG_INFO_W_AS(kRepairCheckWriter, L"下载资源修复配置文件成功，" + std::wstring(L" 下载路径") + path);

    std::vector<VersionFileInfo> files;
    int64_t total = 0;
    if (!versions->ParseVersionFile(path, files, total, result.gameVersion)) {
        result.configFailed = true;
        result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
        LOG_INFO_W_AS(kRepairCheckWriter, L"下资源修复配置文件解析失败，" + std::wstring(L" 文件路径") + path);
        return result;
    }

    if (!HashListedFiles(files, request.stop, request.post, result.repairFiles, result.repairTotalSize)) {
        result = RepairCheckResult();
        result.stopped = true;
        return result;
    }
    result.steps.push_back(LifecycleStep::Post(WM_REPAIR_DOWNLOAD_START));
    return result;
}

} // namespace

unsigned RepairHashWorkers(size_t files)
{
    // Reading and hashing scale with the cores up to a few; more only crowd the disk.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::min(cores, kMaxRepairHashWorkers);
    return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(workers, files)));
}

bool HashListedFiles(const std::vector<VersionFileInfo>& files, const std::atomic<bool>* stop,
                     const std::function<void(UINT, WPARAM, LPARAM)>& post, std::vector<VersionFileInfo>& repairFiles,
                     int64_t& repairTotalSize)
{
    repairFiles.clear();
    repairTotalSize = 0;
    const LPARAM count = static_cast<LPARAM>(files.size());
    if (post) post(WM_REPAIR_CHECK_PROGRESS, 0, count);

    // The workers take the files in list order, one at a time, each hashing with a digest of
    // its own; the progress counts finished files, posted in order under one lock.
    std::vector<char> differs(files.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex progressLock;
    WPARAM checked = 0;
    // Once one worker sees the stop flag, none starts another file or posts again.
    auto halted = [&] {
        if (stop && stop->load()) stopped.store(true);
        return stopped.load();
    };
    auto work = [&] {
        for (;;) {
            if (halted()) return;
            const size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            const VersionFileInfo& file = files[i];
            std::string md5;
            const FileHashOutcome hashed = HashFileMd5(Utf8ToWString(file.localPath), stop, md5);
            if (hashed == FileHashOutcome::Stopped) stopped.store(true);
            if (halted()) return;
            // The list's MD5 is upper case; the local digest is compared with it upper-cased.
            ToUpperInPlace(md5);
            differs[i] = hashed != FileHashOutcome::Hashed || md5 != file.md5;
            std::lock_guard<std::mutex> lock(progressLock);
            if (halted()) return;
            ++checked;
            if (post) post(WM_REPAIR_CHECK_PROGRESS, checked, count);
        }
    };
    std::vector<std::thread> helpers;
    const unsigned workers = RepairHashWorkers(files.size());
    try {
        for (unsigned w = 1; w < workers; ++w) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // The workers that did start, and this thread, share the list.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (stopped.load()) return false;

    for (size_t i = 0; i < files.size(); ++i) {
        if (!differs[i]) continue;
        repairFiles.push_back(files[i]);
        repairTotalSize = AddFileSize(repairTotalSize, files[i].size);
    }
    return true;
}

std::wstring RepairVersionFilePath(const std::wstring& installPath)
{
    return installPath + L"version_files.json";
}

RepairCheckResult RunRepairCheck(const RepairCheckRequest& request)
{
    try {
        return Check(request);
    } catch (const std::exception& e) {
        LOG_ERROR_AS(kRepairCheckWriter, std::string("the repair check failed: ") + e.what());
    } catch (...) {
        LOG_ERROR_AS(kRepairCheckWriter, "the repair check failed");
    }
    RepairCheckResult result;
    result.configFailed = true;
    result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
    return result;
}
