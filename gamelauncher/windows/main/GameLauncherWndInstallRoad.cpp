#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CWorkerRegistry.h"
#include "GameData.h"
#include "GameFirewall.h"
#include "InstallState.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "PackageUnpack.h"
#include "PackageVerify.h"
#include "PathUtil.h"
#include "ProgressTexts.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "UnpackMarker.h"
#include "UnpackRecords.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <algorithm>
#include <memory>

using namespace DuiLib;

namespace {

// What a download worker gets: the request and where to post the result.
struct CDownloadJob {
    HWND window;
    PackageDownloadRequest request;
};

using resourcetext::Text;

// What the package hashing worker gets: the request and where to post the result.
struct CPackageHashJob {
    HWND window;
    PackageHashRequest request;
};

// What the unpack worker gets: the request and where to post.
struct CUnpackJob {
    HWND window;
    UnpackRequest request;
};

// The package is deleted only once its unpack is recorded: an interruption before that
// finds it again and unpacks it once more.
void DeleteUnpackedPackage(const std::wstring& path)
{
    if (!ForceDeleteFile(path))
        LOG_ERROR(FormatString("the unpacked package could not be deleted: %s (system error %lu)",
                               WStringToUtf8(path).c_str(), static_cast<unsigned long>(GetLastError())));
}

// The step after the unpacked package, for the version its unpack began for.
UnpackFinishResult FinishPackage(std::vector<std::wstring> queue, const std::wstring& file,
                                 std::vector<FileMd5Item> records, const FileMd5Item& record,
                                 const std::string& version, int64_t startTimeMs)
{
    UnpackFinishRequest request;
    request.unpackQueue = std::move(queue);
    request.currentUnpackFile = file;
    request.unpackRecords = std::move(records);
    request.record = record;
    request.gameVersion = version;
    request.startTimeMs = startTimeMs;
    return FinishUnpackedPackage(request);
}

void PostRegistryWriteFailed(const std::wstring& key, const std::wstring& valueText)
{
    CEventParams params;
    params["path"] = WStringToUtf8(key);
    params["key_value"] = WStringToUtf8(valueText);
    PostMainEvent(true, L"launcher_mainInterface.write_regedit.failed", CompactJson(params));
}

} // namespace

void CGameLauncherWnd::StartDownloadGame(int isUpdate)
{
    if (CGameCilentRuntime::GetInstance()->m_gameSavePath.empty()) {
        // The confirmation starts the download again once the folder is saved.
        OnChoosePathOKBtnClick();
        return;
    }
    if (!m_downloadQueue.empty()) m_currentDownloadUrl = Utf8ToWString(m_downloadQueue.front());
    if (m_currentDownloadUrl.empty()) {
        CResourceRegistry* texts = CResourceRegistry::GetInstance();
        ShowErrorMsg(texts->GetText(L"COMMON_DOWNLOAD_ERROR"), texts->GetText(L"TIP_DONWQUEUE_NOT_CONTENT"), true,
                     false, false);
        return;
    }
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelPercent,
                                                                  m_labelTime, m_labelSpeedText}) {
        if (control != nullptr) control->SetVisible(true);
    }
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(L"0Kb/s");
    ShowStateButton(isUpdate != 0 ? m_btnStopUpdate : m_btnStopDownload);
    m_downloadPaused = 0;
    if (m_downProgress != nullptr) m_downProgress->SetVisible(true);
    ReportDownloadDetail();
    StartDownloadWorker();
}

void CGameLauncherWnd::StartDownloadWorker()
{
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    auto job = std::make_unique<CDownloadJob>();
    job->window = m_hWnd;
    job->request.downloader = &m_downloader;
    job->request.currentDownloadUrl = m_currentDownloadUrl;
    job->request.package = m_package;
    job->request.installPath = runtime->m_gameSavePath;
    job->request.speedLimitText = runtime->m_speedLimit;
    job->request.startTimeMs = m_startTimeMs;
    job->request.generation = m_checkGeneration.Current();
    const HWND window = m_hWnd;
    // The taskbar request travels behind the worker's posts, so the UI thread sets the
    // states in the worker's order.
    job->request.taskbarState = [window](int state) {
        ::PostMessageW(window, WM_REQUEST_TASKBAR_STATE, static_cast<WPARAM>(state), 0);
    };
    StartJobThread("package download", DownloadGameThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::DownloadGameThread(LPVOID parameter)
{
    std::unique_ptr<CDownloadJob> job(static_cast<CDownloadJob*>(parameter));
    auto result = std::make_unique<PackageDownloadResult>(RunPackageDownload(job->request));
    PostOwnedObject(job->window, WM_PACKAGE_DOWNLOAD_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnPackageDownloadDone(PackageDownloadResult* raw)
{
    std::unique_ptr<PackageDownloadResult> result(raw);
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.backupIndex = result->backupIndex;
    if (result->setErrorText) m_downloadErrorText = result->errorText;
    if (result->setIdle) m_isIdle = 1;
    if (result->clearPreDownloadSwitches) {
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_enableAutoDown = 0;
        runtime->m_reserveGameSwitch = 0;
        runtime->SaveFeatureDownConfig(nullptr);
    }
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::ReportDownloadDetail()
{
    ArmTimer(TIMER_DOWNLOAD_REPORT, kDownloadReportPeriodMs);
    const std::wstring speedText = m_labelSpeed != nullptr ? m_labelSpeed->GetText().c_str() : L"";
    // Right after a start or a continue the speed text is the placeholder: nothing to tell yet.
    if (speedText.empty() || speedText == L"0Kb/s") return;
    PostDownloadReport();
}

void CGameLauncherWnd::OnDownloadProgress(int percent)
{
    if (m_downloadPaused != 0) return;
    ::PostMessageW(m_hWnd, WM_GAME_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
}

int CGameLauncherWnd::IsDownloadPaused()
{
    return m_downloadPaused;
}

void CGameLauncherWnd::OnDownloadProgressMessage(int percent)
{
    if (m_labelPercent != nullptr) m_labelPercent->SetText(FormatWString(L"%d%%", percent).c_str());
    if (m_downProgress != nullptr) m_downProgress->SetValue(percent);
    SetTaskbarProgressValue(percent);
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(DownloadSpeedText(m_downloader.GetSpeed()).c_str());
    if (m_labelTime != nullptr) m_labelTime->SetText(m_downloader.GetRemainTimeText().c_str());
}

void CGameLauncherWnd::OnUncompressProgress(int percent)
{
    const int overall = OverallUnpackPercent(percent, m_unpackedCount, m_packageCount);
    if (m_uncompressProgress != nullptr) m_uncompressProgress->SetValue(overall);
    if (m_labelUncompress != nullptr)
        m_labelUncompress->SetText(FillLanguageText(Text(L"UNCOMPRESS_ING"), {std::to_wstring(overall)}).c_str());
}

void CGameLauncherWnd::OnUncompressFailed()
{
    m_unpackActive = false;
    // The note of the unpack stays: the next check unpacks the package again.
    if (!IsCurrentRoad(m_unpackGeneration)) {
        FinishStaleUnpack(false);
        return;
    }
    const UnpackSpace space =
        CheckUnpackSpace(CGameCilentRuntime::GetInstance()->m_gameSavePath, m_package.uncompressedSize);
    std::wstring title;
    std::wstring message;
    if (!space.enough) {
        title = Text(L"HINT_INSTALL");
        message =
            FillLanguageText(Text(L"GAME_INSTALL_FILE_FAILED_EXCEPTION"), {FormatWString(L"%0.1lf", space.neededMb)});
    } else {
        title = Text(L"HINT");
        message = Text(L"GAME_INSTALL_FILE_EXCEPTION");
    }
    // The package file, the queues and the records stay as they are: the note of the
    // unpack makes the next start unpack the package again, so closing loses nothing.
    LOG_ERROR_W(L"the unpack failed, shown: " + message + L" (" + m_currentUnpackFile + L" into " +
                CGameCilentRuntime::GetInstance()->m_gameSavePath +
                FormatWString(L", free %.0lf MB measured at %s, %.1lf MB needed)", space.freeMb,
                              space.measuredPath.c_str(), space.neededMb));
    ShowErrorMsg(title, message, true, false, false);
}

void CGameLauncherWnd::OnGameDownloadFailed()
{
    OnCancleDownloadBtnClick();
    if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(true);
    m_isIdle = 1;
    ShowErrorMsg(Text(L"COMMON_DOWNLOAD_ERROR"), m_downloadErrorText, false, false, false);
    SetTaskbarProgressState(TBPF_ERROR);
}

void CGameLauncherWnd::OnHttpRequestFailed(int status)
{
    ShowErrorMsg(L"", FillLanguageText(Text(L"CANT_SEND_HTTP_CONNECT"), {std::to_wstring(status)}), false, true, false);
}

void CGameLauncherWnd::StartPackageHashWorker()
{
    auto job = std::make_unique<CPackageHashJob>();
    job->window = m_hWnd;
    job->request.installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    job->request.url = m_package.url;
    job->request.startTimeMs = m_startTimeMs;
    job->request.generation = m_checkGeneration.Current();
    job->request.stop = &m_hashStop;
    StartJobThread("package hashing", CompareALLFileMD5Thread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::CompareALLFileMD5Thread(LPVOID parameter)
{
    std::unique_ptr<CPackageHashJob> job(static_cast<CPackageHashJob*>(parameter));
    auto result = std::make_unique<PackageHashResult>(HashDownloadedPackage(job->request));
    // A hashing that the close stopped posts nothing: the window is going away.
    if (result->stopped) return 0;
    PostOwnedObject(job->window, WM_PACKAGE_HASH_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnPackageHashDone(PackageHashResult* raw)
{
    std::unique_ptr<PackageHashResult> result(raw);
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.localPath = result->localPath;
    m_package.localMd5 = result->localMd5;
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::CompareAllFileMd5()
{
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
    DisarmTimer(TIMER_COMPARE_MD5_DOTS);
    PackageCheckRequest request;
    request.package = m_package;
    request.startTimeMs = m_startTimeMs;
    request.generation = m_checkGeneration.Current();
    const PackageCheckResult check = ComparePackageMd5(request);
    m_package = check.package;
    m_downloadQueue = check.downloadQueue;
    m_totalDownloadSize = check.totalDownloadSize;
    m_packageCount = check.packageCount;
    CResourceRegistry* texts = CResourceRegistry::GetInstance();

    if (!check.matched) {
        if (check.showFileError)
            ShowErrorMsg(texts->GetText(L"FILE_ERROR"), texts->GetText(L"NEED_REDOWN_FILE"), false, false, false);
        // The pop-up's modal loop may have seen the window close.
        if (m_closeRequested) return;
        if (check.resetJob) {
            m_downloadedSize = 0;
            m_downloader.SetJobDone(0);
            m_downloader.SetJobTotal(m_totalDownloadSize);
        }
        CControlUI* button = MainButtonByName(check.mainButton);
        if (button != nullptr) button->SetEnabled(check.mainButtonEnabled);
        ShowStateButton(button);
        DoLifecycleSteps(check.steps, check.generation);
        return;
    }

    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    ShowStateButton(m_btnStartGame);
    if (m_downProgress != nullptr) m_downProgress->SetVisible(false);
    if (m_labelUncompress != nullptr) {
        m_labelUncompress->SetText(FillLanguageText(texts->GetText(L"UNCOMPRESS_GAME"), {L"0%"}).c_str());
        m_labelUncompress->SetVisible(true);
    }
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeedText, m_labelSpeed,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(true);
    }
    m_unpackedCount = 0;
    DoLifecycleSteps(check.steps, check.generation);
    if (check.startUnpack) UncompressGame();
}

void CGameLauncherWnd::DownloadSuccess()
{
    const std::string url = WStringToUtf8(m_currentDownloadUrl);
    m_downloadedUrls.push_back(url);
    LOG_INFO("下载成功：" + url);

    // The queue holds main addresses, so the file is the one the worker wrote for every address.
    std::wstring localPath;
    if (PackageLocalPath(CGameCilentRuntime::GetInstance()->m_gameSavePath, url, localPath) &&
        std::find(m_unpackQueue.begin(), m_unpackQueue.end(), localPath) == m_unpackQueue.end())
        m_unpackQueue.push_back(localPath);
    ++m_packageCount;

    if (url == m_package.url) m_downloadedSize += m_package.size;
    m_downloader.SetJobDone(m_downloadedSize);

    const auto done = std::find(m_downloadQueue.begin(), m_downloadQueue.end(), url);
    if (done != m_downloadQueue.end()) m_downloadQueue.erase(done);
    m_currentDownloadUrl.clear();
    if (!m_downloadQueue.empty()) m_currentDownloadUrl = Utf8ToWString(m_downloadQueue.front());

    if (!m_currentDownloadUrl.empty()) {
        m_downloadPaused = 0;
        LOG_INFO_W(L"继续下载：" + m_currentDownloadUrl);
        ReportDownloadDetail();
        StartDownloadWorker();
        return;
    }

    SetTaskbarProgressState(TBPF_NOPROGRESS);
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    ShowStateButton(m_btnStartGame);
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(true);
    // The dots follow the package check's own text, not that of the check before the download.
    m_checkingText = CResourceRegistry::GetInstance()->GetText(L"COMPARE_MD5");
    if (m_downProgress != nullptr) {
        m_downProgress->SetValue(0);
        m_downProgress->SetVisible(false);
    }
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
        if (label != nullptr) label->SetText(L"");
    }
    ArmTimer(TIMER_COMPARE_MD5_DOTS, kCompareMd5DotsPeriodMs);
    ReportLauncherStatus(kStatusComparePackageMd5, LauncherStatusText(kStatusComparePackageMd5));
    StartPackageHashWorker();
    LOG_INFO_W(L"所有文件下载完毕，开始比较文件MD5");
}

void CGameLauncherWnd::UncompressGame()
{
    // An empty queue leaves nothing to unpack: the file of an earlier unpack is gone.
    if (m_unpackQueue.empty()) {
        LOG_INFO("待解压队列为空");
        return;
    }
    // Two workers writing the same folder would interleave their files; the running one's
    // result leads to a new check, which finds what is left to do.
    if (IsUnpackRunning()) {
        LOG_INFO_W(L"an unpack still runs; " + m_unpackQueue.front() + L" waits for its end");
        return;
    }
    m_currentUnpackFile = m_unpackQueue.front();
    LOG_INFO_W(L"开始解压:" + m_currentUnpackFile);
    if (m_unpackThread != nullptr) {
        CloseHandle(m_unpackThread);
        m_unpackThread = nullptr;
    }
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const std::wstring installPath = runtime->m_gameSavePath;
    m_currentUnpackRecord = UnpackRecordFor(m_currentUnpackFile, installPath, m_package, m_downloadedUrls);
    m_currentUnpackVersion = m_gameInfo.game_version;
    m_unpackGeneration = m_checkGeneration.Current();

    // The note goes down before the first file comes out. A note of this folder left by
    // an earlier package of the same install keeps the version the install started from.
    UnfinishedUnpack unpack;
    if (!ReadUnpackMarker(unpack) || unpack.installPath != installPath) unpack.versionBefore = runtime->m_gameVersion;
    unpack.installPath = installPath;
    unpack.packagePath = m_currentUnpackFile;
    if (!WriteUnpackMarker(unpack)) {
        // Without the note an interrupted unpack would pass for an install: none starts.
        LOG_ERROR_W(L"the unpack of " + m_currentUnpackFile + L" does not start: its note cannot be written to " +
                    UnpackMarkerPath());
        ::PostMessageW(m_hWnd, WM_UNCOMPRESS_FAILED, static_cast<WPARAM>(m_unpackGeneration), 0);
        return;
    }

    auto job = std::make_unique<CUnpackJob>();
    job->window = m_hWnd;
    job->request.archivePath = m_currentUnpackFile;
    job->request.outputFolder = installPath;
    job->request.startTimeMs = m_startTimeMs;
    job->request.cancel = &m_unpackCancel;
    job->request.generation = m_unpackGeneration;
    job->request.deleteArchive = false; // UncompressSuccess deletes it once the unpack is recorded
    const HWND window = m_hWnd;
    job->request.progress = [window](int percent) {
        ::PostMessageW(window, WM_UNCOMPRESS_PROGRESS, static_cast<WPARAM>(percent), 0);
    };
    // The handle is kept: the close waits for this worker.
    m_unpackThread = CWorkerRegistry::Instance().StartThread("unpack", UncompressGameThread, job.get());
    if (m_unpackThread == nullptr) {
        LOG_ERROR("the unpack worker did not start: " + WStringToUtf8(m_currentUnpackFile));
        ::PostMessageW(m_hWnd, WM_UNCOMPRESS_FAILED, static_cast<WPARAM>(m_unpackGeneration), 0);
        return;
    }
    m_unpackActive = true;
    job.release(); // the worker owns it now
}

DWORD WINAPI CGameLauncherWnd::UncompressGameThread(LPVOID parameter)
{
    std::unique_ptr<CUnpackJob> job(static_cast<CUnpackJob*>(parameter));
    const UnpackResult result = RunUnpack(job->request);
    // Only posts and event posts: the worker touches no control.
    for (const LifecycleStep& step : result.steps) {
        if (step.kind == LifecycleStep::Kind::PostMsg)
            ::PostMessageW(job->window, step.message, step.wParam, step.lParam);
        else if (step.kind == LifecycleStep::Kind::PostEvent)
            PostLauncherEvent(true, step.event);
    }
    return 0;
}

void CGameLauncherWnd::UncompressSuccess()
{
    LOG_INFO("解压成功");
    m_unpackActive = false;
    if (!IsCurrentRoad(m_unpackGeneration)) {
        FinishStaleUnpack(true);
        return;
    }
    // The version of the answer this package was unpacked for, whatever the answer is now.
    const UnpackFinishResult finish = FinishPackage(m_unpackQueue, m_currentUnpackFile, m_unpackRecords,
                                                    m_currentUnpackRecord, m_currentUnpackVersion, m_startTimeMs);
    m_unpackQueue = finish.unpackQueue;
    m_unpackRecords = finish.unpackRecords;
    DeleteUnpackedPackage(m_currentUnpackFile);
    if (finish.more) {
        ++m_unpackedCount;
        UncompressGame();
        return;
    }

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameVersion = finish.gameVersion;
    runtime->SaveConfig();
    // Records, version and package are done: from here the folder is the install.
    RemoveUnpackMarker();
    if (m_labStep != nullptr) m_labStep->SetText(finish.versionLine.c_str());
    AddGamesToFirewall();
    for (CControlUI* control :
         std::initializer_list<CControlUI*>{m_uncompressProgress, m_downProgress, m_labelUncompress}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    ShowStateButton(m_btnStartGame);
    SetAutoExecuteBtn(m_btnStartGame);
    m_isIdle = 1;
    ::FlashWindow(m_hWnd, TRUE);
    DoLifecycleSteps(finish.steps, m_checkGeneration.Current());
}

void CGameLauncherWnd::FinishStaleUnpack(bool unpacked)
{
    LOG_INFO(FormatString("the unpack of an earlier check (%d) ended (%s); a new check decides what is shown",
                          m_unpackGeneration, unpacked ? "unpacked" : "failed"));
    if (m_closeRequested) return;
    if (unpacked) {
        // The files are out: recorded with the version they were unpacked for, as the
        // last package of that check, whatever the newer check has queued since.
        const UnpackFinishResult finish = FinishPackage({m_currentUnpackFile}, m_currentUnpackFile, m_unpackRecords,
                                                        m_currentUnpackRecord, m_currentUnpackVersion, m_startTimeMs);
        DeleteUnpackedPackage(m_currentUnpackFile);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameVersion = finish.gameVersion;
        runtime->SaveConfig();
        RemoveUnpackMarker();
    }
    ::PostMessageW(m_hWnd, WM_INIT_GAME_CONFIG, 0, 0);
}

void CGameLauncherWnd::WriteInstallRegistry(const std::wstring& installPath)
{
    const std::wstring key = FormatWString(L"SOFTWARE\\%s", kGameCode);
    CRegistry registry;
    if (registry.WriteString(key, L"GameInstallPath", installPath) != ERROR_SUCCESS)
        PostRegistryWriteFailed(key, L"GameInstallPath : " + installPath);
    // The executable's name comes from the service: only a relative path inside the
    // install folder is written.
    std::wstring exePath;
    if (!BuildGameExePath(installPath, m_gameInfo.game_exe, exePath)) {
        LOG_ERROR("the service's game_exe is not a path inside the install folder; GameEXEPath is not written: " +
                  m_gameInfo.game_exe);
        PostRegistryWriteFailed(key, L"GameEXEPath : " + Utf8ToWString(m_gameInfo.game_exe));
    } else if (registry.WriteString(key, L"GameEXEPath", exePath) != ERROR_SUCCESS) {
        PostRegistryWriteFailed(key, L"GameEXEPath : " + exePath);
    }
}

void CGameLauncherWnd::AddGamesToFirewall()
{
    // The rule store is enumerated for every rule and the install tree may be searched
    // whole: never on the UI thread.
    auto job = std::make_unique<GameFirewallRequest>();
    job->installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    job->gameExe = m_gameInfo.game_exe;
    StartJobThread("game firewall", AddGamesToFirewallThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::AddGamesToFirewallThread(LPVOID parameter)
{
    std::unique_ptr<GameFirewallRequest> job(static_cast<GameFirewallRequest*>(parameter));
    const GameFirewallResult result = AddGameFirewallRules(*job);
    if (result.postEvent) PostLauncherEvent(true, result.event);
    return 0;
}
