#include "RepairCheck.h"

#include "CGameVerOperator.h"
#include "InstallState.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

#include <exception>

namespace {

// Fetches the version file from url into path; the path holds nothing after a failure.
bool FetchVersionFile(const std::string& url, const std::wstring& path)
{
    CCurlHelper curl;
    if (curl.DownloadFile(url, path) == 0) return true;
    LOG_INFO_W(L"下载资源修复配置文件失败" + Utf8ToWString(url) + L" 下载路径" + path);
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
    if (!FetchVersionFile(info.config_url, path) && !FetchVersionFile(info.config_url_backup, path)) {
        result.configFailed = true;
        result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
        return result;
    }
    LOG_INFO_W(L"下载资源修复配置文件成功，" + std::wstring(L" 下载路径") + path);

    std::vector<VersionFileInfo> files;
    int64_t total = 0;
    if (!versions->ParseVersionFile(path, files, total, result.gameVersion)) {
        result.configFailed = true;
        result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
        LOG_INFO_W(L"下资源修复配置文件解析失败，" + std::wstring(L" 文件路径") + path);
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

bool HashListedFiles(const std::vector<VersionFileInfo>& files, const std::atomic<bool>* stop,
                     const std::function<void(UINT, WPARAM, LPARAM)>& post, std::vector<VersionFileInfo>& repairFiles,
                     int64_t& repairTotalSize)
{
    repairFiles.clear();
    repairTotalSize = 0;
    const LPARAM count = static_cast<LPARAM>(files.size());
    if (post) post(WM_REPAIR_CHECK_PROGRESS, 0, count);
    WPARAM checked = 0;
    for (const VersionFileInfo& file : files) {
        std::string md5;
        const FileHashOutcome hashed = HashFileMd5(Utf8ToWString(file.localPath), stop, md5);
        if (hashed == FileHashOutcome::Stopped) return false;
        // The list's MD5 is upper case; the local digest is compared with it upper-cased.
        ToUpperInPlace(md5);
        if (hashed != FileHashOutcome::Hashed || md5 != file.md5) {
            repairFiles.push_back(file);
            repairTotalSize = AddFileSize(repairTotalSize, file.size);
        }
        if (post) post(WM_REPAIR_CHECK_PROGRESS, ++checked, count);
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
        LOG_ERROR(std::string("the repair check failed: ") + e.what());
    } catch (...) {
        LOG_ERROR("the repair check failed");
    }
    RepairCheckResult result;
    result.configFailed = true;
    result.steps.push_back(LifecycleStep::Post(WM_REPAIR_CONFIG_FAILED));
    return result;
}
