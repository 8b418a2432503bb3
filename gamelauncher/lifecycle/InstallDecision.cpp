/*
 * Decides, from the version answer, the chosen package and its local hash, what the main button
 * shows and which queues and steps follow. DecideInstallState copies the request's package and
 * totals and reads the unpack records of the answer's version when they exist. SortPackage then
 * puts the package in the download queue, or in the unpack queue when its local MD5 matches.
 * ChooseState picks one InstallCase from the queues, the installed version and the files on disk,
 * and sets the button, flags and a status event. Reinstall resets everything for a fresh full
 * download when the installed files are gone. QueryReinstallSize later asks the servers for that
 * package's size.
 */
#include <json/json.h>
#include "events/EventParams.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "GameData.h"
#include "InstallState.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

namespace {

// Each call appends one status event timed from the launcher's start to now; status and statusText
// keep the last one.
void Report(InstallDecision& decision, int status, const InstallDecisionRequest& request)
{
    decision.status = status;
    decision.statusText = LauncherStatusText(status);
    decision.steps.push_back(LifecycleStep::Event(
        BuildLauncherStatusEvent(status, decision.statusText, request.startTimeMs, CurrentTimeMs())));
}

// Only records the button and whether it is enabled.
void Show(InstallDecision& decision, const wchar_t* button, bool enabled)
{
    decision.mainButton = button;
    decision.mainButtonEnabled = enabled;
}

// The package goes to the download or the unpack queue (or nowhere without an address).
void SortPackage(InstallDecision& decision)
{
    GamePackage& package = decision.package;
    // Without an address neither queue changes and no size is added.
    if (package.url.empty()) return;
    // No local copy: the package is fetched, and its full size is added to the download total.
    if (package.localMd5.empty()) {
        decision.downloadQueue.push_back(package.url);
        decision.totalDownloadSize += package.size;
        return;
    }
    // Both sides are upper-cased so that hex case cannot cause a mismatch. package is a reference,
    // so decision.package keeps the upper-case values.
    ToUpperInPlace(package.localMd5);
    ToUpperInPlace(package.md5);
    // An empty server MD5 matches nothing: the file is fetched again, never unpacked unchecked.
    std::wstring localPath = Utf8ToWString(package.localPath);
    // The local path must also be non-empty, since the unpack queue holds file paths.
    if (!package.md5.empty() && package.localMd5 == package.md5 && !localPath.empty()) {
        package.queued = true;
        decision.unpackQueue.push_back(localPath);
        decision.packageCount += 1;
        LOG_INFO("此文件存在本地，md5相同，加入待解压队列：" + package.url);
        return;
    }
    // A mismatching copy is downloaded again in full, so the whole package size counts.
    decision.totalDownloadSize += package.size;
    decision.downloadQueue.push_back(package.url);
    LOG_INFO("此文件存在本地，md5不相同，加入待下载队列：" + package.url);
}

// The installed files are gone although nothing is to be fetched: forget the install and
// offer the full package again.
void Reinstall(InstallDecision& decision, const InstallDecisionRequest& request, const std::wstring& exePath,
               const std::wstring& versionFile)
{
    const GameInfo& info = request.gameInfo;
    CEventParams params;
    // The text names both paths, since either one missing leads here.
    params["error"] = FormatString("game exe miss: %s,or game version config miss: %s", WStringToUtf8(exePath).c_str(),
                                   WStringToUtf8(versionFile).c_str());
    decision.steps.push_back(LifecycleStep::Event(MainEvent(L"launcher_mainInterface.get_game_path.failed", params)));

    // Everything queued or counted before is dropped, so the total becomes the full package alone.
    decision.downloadQueue.clear();
    decision.unpackQueue.clear();
    decision.forgetInstalledVersion = true;
    decision.totalDownloadSize = 0;
    decision.unpackRecords.clear();
    // Deleting the records means no earlier unpack counts as done; recordsDeleted keeps whether
    // the deletion worked.
    if (!decision.recordsPath.empty()) {
        LOG_INFO_W(L"删除解压成功记录文件" + decision.recordsPath);
        decision.recordsDeleted = ForceDeleteFile(decision.recordsPath);
    }
    // Without an install folder the name alone would be a file of the current folder.
    if (!request.installPath.empty()) decision.versionFileDeleted = ForceDeleteFile(versionFile);

    // The full package of the answer, as for a game that is not installed.
    GamePackage& package = decision.package;
    package = ChooseGamePackage(info, std::wstring());

    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    // The line shows the no-version text as the current version and the answer's version as the
    // new one.
    decision.versionLine = FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"),
                                            {texts->GetText(L"NO_VERSION"), Utf8ToWString(info.game_version)});
    // The servers' size comes later by message; the answer's size stands until then.
    package.size = FallbackPackageSize(info, package);
    // The size is asked for later only when there is an address to ask about.
    decision.queryReinstallSize = !package.url.empty();

    decision.totalDownloadSize += package.size;
    decision.downloadQueue.push_back(package.url);
    LOG_INFO("加入待下载队列：" + package.url);
    decision.clearProgressTexts = true;
    // The job restarts with the reinstall's total as its size.
    decision.resetJob = true;
    decision.jobTotal = decision.totalDownloadSize;
}

void ChooseState(InstallDecision& decision, const InstallDecisionRequest& request)
{
    // Installed only means a version is remembered; whether the files exist is checked separately
    // below.
    const bool installed = !request.installedVersion.empty();
    // Nothing to download: unpack what is queued, offer play if the files exist, or else
    // reinstall.
    if (decision.downloadQueue.empty()) {
        LOG_INFO("待下载队列为空");
        if (!decision.unpackQueue.empty()) {
            LOG_INFO("待解压队列不为空，开始解压");
            decision.state = InstallCase::Unpack;
            // Play is shown but disabled while the unpack runs.
            Show(decision, L"btn_startgame", false);
            decision.startUnpack = true;
            Report(decision, kStatusUncompressPackage, request);
            return;
        }
        LOG_INFO("待解压队列为空，判断游戏启动文件是否存在");
        const std::wstring versionFile = CGameCilentRuntime::GameVersionFilePath(request.installPath);
        std::wstring exePath;
        // A game_exe outside the install folder fails here, and is then handled like a missing
        // executable.
        const bool exeNamed = BuildGameExePath(request.installPath, request.gameInfo.game_exe, exePath);
        // The version file is looked at first.
        const bool present = !request.installPath.empty() && IsFileExist(versionFile.c_str()) && exeNamed &&
                             IsFileExist(exePath.c_str());
        // Idle is set for Ready, NoPackage and Reinstall alike.
        decision.setIdle = true;
        if (present) {
            LOG_INFO_W(L"启动文件存在" + exePath + L" 配置文件存在：" + versionFile + L"  展示开始游戏按钮");
            decision.state = InstallCase::Ready;
            Show(decision, L"btn_startgame", true);
            decision.autoExecuteButton = L"btn_startgame";
            Report(decision, kStatusShowStartGame, request);
            return;
        }
        LOG_INFO_W(L"启动文件不存在" + exePath + L" 或者配置文件不存在：" + versionFile + L"  重新下载");
        // The reinstall deletes the version file and the records; an answer without a
        // package could never put them back, so nothing is deleted on its word.
        if (request.gameInfo.package_url.empty()) {
            LOG_ERROR("the answer names no game package: the installed files are left as they are");
            decision.state = InstallCase::NoPackage;
            // This case posts no status event and auto-clicks nothing.
            Show(decision, L"btn_cannotdown", false);
            return;
        }
        decision.state = InstallCase::Reinstall;
        Reinstall(decision, request, exePath, versionFile);
        LOG_INFO("展示下载按钮");
        Show(decision, L"btn_download", true);
        decision.autoExecuteButton = L"btn_download";
        Report(decision, kStatusShowDownload, request);
        return;
    }

    LOG_INFO("待下载队列不为空");
    // The download total becomes the job's size.
    decision.resetJob = true;
    decision.jobTotal = decision.totalDownloadSize;
    decision.setIdle = true;
    const GamePackage& package = decision.package;
    // Not installed and no local copy: a fresh download.
    if (!installed && package.localMd5.empty()) {
        LOG_INFO("本地不存在下载文件，展示开始下载按钮");
        decision.state = InstallCase::Download;
        Show(decision, L"btn_download", true);
        decision.autoExecuteButton = L"btn_download";
        Report(decision, kStatusShowDownload, request);
        return;
    }
    // Not installed, but a local copy exists whose MD5 did not match: download continues on the
    // package's address.
    if (!installed) {
        LOG_INFO("本地存在下载文件，展示继续下载按钮");
        decision.state = InstallCase::Continue;
        decision.setCurrentDownloadUrl = true;
        decision.currentDownloadUrl = Utf8ToWString(package.url);
        Show(decision, L"btn_continuedownload", true);
        Report(decision, kStatusShowContinueDownload, request);
        return;
    }
    // Installed with something to download means the installed version differs from the answer's.
    LOG_INFO("本地版本号不一致，显示更新按钮");
    decision.state = InstallCase::Update;
    decision.clearStoredPackage = true;
    decision.setIsUpdate = true;
    Show(decision, L"btn_updategame", true);
    // A patch starts updating at once through WM_AUTO_UPDATE_GAME. A full package shows the update
    // pop-up instead, and the update button is auto-clicked only when no local copy exists.
    if (package.isDiffUrl) {
        decision.steps.push_back(LifecycleStep::Post(WM_AUTO_UPDATE_GAME));
    } else {
        decision.postUpdatePop = true;
        if (package.localMd5.empty()) decision.autoExecuteButton = L"btn_updategame";
    }
    Report(decision, kStatusShowUpdateDownload, request);
}

} // namespace

InstallDecision DecideInstallState(const InstallDecisionRequest& request)
{
    InstallDecision decision;
    decision.generation = request.generation;
    decision.package = request.package;
    decision.totalDownloadSize = request.totalDownloadSize;
    decision.packageCount = request.packageCount;
    try {
        LOG_INFO("开始计算本次需要下载哪些文件");
        // The records file belongs to the answer's version; an empty path means there are no
        // records to read.
        decision.recordsPath = GetFileMd5ListPath(Utf8ToWString(request.gameInfo.game_version));
        if (!decision.recordsPath.empty() && IsFileExist(decision.recordsPath.c_str())) {
            LOG_INFO_W(L"获取历史解压记录：" + decision.recordsPath);
            ReadFileMd5Records(decision.recordsPath, decision.unpackRecords);
            decision.recordsRead = true;
        } else {
            LOG_INFO("没有历史解压记录");
        }
        SortPackage(decision);
        ChooseState(decision, request);
    } catch (const std::exception& e) {
        // The decision must end with a button; the download button loses nothing.
        LOG_ERROR(std::string("the install decision failed: ") + e.what());
        // Queues and flags set before the exception stay as they were; only the state and button
        // are overwritten.
        decision.state = InstallCase::Download;
        Show(decision, L"btn_download", true);
    }
    // The remembered button is clicked only after everything the decision did.
    decision.steps.push_back(LifecycleStep::StopTimer(TIMER_COMPARE_MD5_DOTS));
    decision.steps.push_back(LifecycleStep::Post(WM_AUTO_EXECUTE));
    LOG_INFO("本次下载文件计算完成");
    return decision;
}

// The query runs on a copy, so the caller's package is not changed.
ReinstallSizeResult QueryReinstallSize(const GameInfo& info, const GamePackage& package, int generation,
                                       const std::atomic<bool>* stop)
{
    ReinstallSizeResult result;
    result.generation = generation;
    result.url = package.url;
    try {
        GamePackage asked = package;
        result.stopped =
            !QueryPackageSize(info, asked, nullptr, stop, result.steps, result.sizeQueries, result.sizeFromServer);
        // A stopped query gives the answer's size, never a partial server result.
        result.size = result.stopped ? FallbackPackageSize(info, package) : asked.size;
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("the reinstall's size query failed: ") + e.what());
        result.size = FallbackPackageSize(info, package);
    }
    return result;
}
