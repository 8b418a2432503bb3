/*
 * Runs the launcher's startup check chain on the main window and applies each stage's answer to
 * the window's state and controls. InitGameConfig begins a new check generation, resets the
 * install state and controls, and starts a worker that runs RunVersionCheck. Each worker posts a
 * result object that its handler owns: OnVersionCheckDone, OnGameDataDone, OnLocalHashDone and
 * OnReinstallSizeReady drop any result whose generation is no longer current, store the rest, and
 * run its LifecycleSteps, which can arm timers, post messages or start the next worker.
 * GetFilesMd52 applies DecideInstallState's answer to the members, the runtime and the buttons.
 * The remaining handlers serve the reserve state, the automatic download path, automatic button
 * clicks and the update pop-up.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CWorkerRegistry.h"
#include "GameData.h"
#include "InstallState.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathText.h"
#include "PathUtil.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "UnpackMarker.h"
#include "config/CConfigFile.h"
#include "http/HttpResult.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

// What a check's worker gets: the request and where to post the result.
struct CVersionCheckJob {
    HWND window;
    VersionCheckRequest request;
};

struct CGameDataJob {
    HWND window;
    GameDataRequest request;
};

// The worker gets this in place of the window pointer: the lambda holds only the handle by value,
// and IsWindow turns false once the window is destroyed.
std::function<bool()> WindowAlive(HWND window)
{
    return [window] { return ::IsWindow(window) != FALSE; };
}

// What the local hashing worker gets: the request and where to post the result.
struct CLocalHashJob {
    HWND window;
    LocalHashRequest request;
};

struct CReinstallSizeJob {
    GameInfo info;
    GamePackage package;
    int generation = 0;
    const std::atomic<bool>* stop = nullptr;
    HWND window = nullptr;
};

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::GetDownloaderKey()
{
    m_downloaderKey = ReadDownloaderKey();
}

void CGameLauncherWnd::InitGameConfig()
{
    // Begin starts a new generation. Results that carry an older number fail IsCurrent in the
    // handlers below and are dropped.
    const int generation = m_checkGeneration.Begin();
    // The hand-over of an earlier check that has not fired yet belongs to that check.
    DisarmTimer(TIMER_GAME_INFO_READY);
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    ClearGameInfo(m_gameInfo);
    // An unpack that began and never completed is no install, whatever the folder holds.
    ApplyUnfinishedUnpack(runtime->m_gameSavePath, runtime->m_gameVersion);
    DWORD writeError = 0;
    if (!CanWriteInstallFolder(runtime->m_gameSavePath, writeError))
        LOG_ERROR_W(FormatWString(L"the install folder %s cannot be written (system error %lu): ",
                                  runtime->m_gameSavePath.c_str(), static_cast<unsigned long>(writeError)) +
                    Utf8ToWString(HttpResult::System(writeError).Text()));
    // The road gathers pointers to this window's install members, so ResetInstallRoad receives all
    // of them in one struct.
    InstallRoadState road;
    road.gameInfo = &m_gameInfo;
    road.package = &m_package;
    road.downloadQueue = &m_downloadQueue;
    road.downloadedUrls = &m_downloadedUrls;
    road.unpackQueue = &m_unpackQueue;
    road.unpackRecords = &m_unpackRecords;
    road.bgImageUrl = &m_bgImageUrl;
    road.totalDownloadSize = &m_totalDownloadSize;
    road.downloadedSize = &m_downloadedSize;
    road.packageCount = &m_packageCount;
    road.unpackedCount = &m_unpackedCount;
    road.isUpdate = &m_isUpdate;
    ResetInstallRoad(road);

    // Start stays visible but disabled until the check's answer decides what the main button is.
    ShowStateButton(m_btnStartGame);
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    if (m_downProgress != nullptr) {
        m_downProgress->SetVisible(false);
        m_downProgress->SetValue(0);
    }
    // m_launcherVersion stays the build's own version, which the launcher reports everywhere.

    const CheckStartView view = BuildCheckStartView(runtime->m_gameSavePath, runtime->m_gameVersion, GetModuleDir());
    if (m_labStep != nullptr) m_labStep->SetText(view.versionLine.c_str());
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
        if (label != nullptr) label->SetText(L"");
    }
    SetPathText(m_gamePathEdit, view.shownPath);
    if (m_labStep != nullptr) m_labStep->SetVisible(view.installPathChosen);
    // The path-choosing link shows only when no path is chosen and an automatic start cannot run.
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(!view.installPathChosen && !CanAutoExecuteStart());
    for (const LauncherEvent& event : view.events) PostLauncherEvent(true, event);

    // The job lives on the heap so it outlives this call; the worker takes ownership once the
    // thread exists.
    auto job = std::make_unique<CVersionCheckJob>();
    job->window = m_hWnd;
    job->request.downloaderKey = m_downloaderKey;
    job->request.launcherVersion = m_launcherVersion;
    job->request.gameId = kGameIdText;
    job->request.hosts = m_apiHosts;
    job->request.installedGameVersion = runtime->m_gameVersion;
    job->request.signSecret = GetRequestSignSecret();
    job->request.startTimeMs = m_startTimeMs;
    job->request.generation = generation;
    job->request.windowAlive = WindowAlive(m_hWnd);
    // The worker reads the window's own stop flag through this pointer.
    job->request.stop = &m_checkStop;
    // This lambda captures nothing, so the worker holds no pointer to the window through it.
    job->request.postEvent = [](const LauncherEvent& event) { PostLauncherEvent(true, event); };
    // When the thread fails to start, job still owns the request and frees it at the end of this
    // scope, and no result is posted.
    HANDLE thread = CWorkerRegistry::Instance().StartThread("version check", InitGetHomePageThread, job.get());
    if (thread != nullptr) {
        job.release(); // the worker owns it now
        CloseHandle(thread);
    } else {
        LOG_ERROR("the version check's worker did not start");
    }

    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(true);
    m_checkingText = CResourceRegistry::GetInstance()->GetText(L"LAUNCHER_CHECKING_POLICY");
    if (m_labelCompareMd5 != nullptr)
        m_labelCompareMd5->SetText(FormatWString(L"%s..", m_checkingText.c_str()).c_str());
    // The checking text gets its dots from this timer until the check moves on.
    ArmTimer(TIMER_CHECKING_DOTS, kCheckingDotsPeriodMs);
}

DWORD WINAPI CGameLauncherWnd::InitGetHomePageThread(LPVOID parameter)
{
    // Taking the raw pointer into a unique_ptr frees the job on every return of the thread.
    std::unique_ptr<CVersionCheckJob> job(static_cast<CVersionCheckJob*>(parameter));
    LOG_INFO_W(L"开启获取下载器版本信息线程");
    GetNewPackageGameInfo(job->window, job->request);
    return 0;
}

void CGameLauncherWnd::GetNewPackageGameInfo(HWND window, const VersionCheckRequest& request)
{
    // The check runs entirely on the worker thread. PostOwnedObject deletes the result when the
    // post fails, for example after the window is gone.
    auto result = std::make_unique<VersionCheckResult>(RunVersionCheck(request));
    PostOwnedObject(window, WM_VERSION_CHECK_DONE, std::move(result));
}

void CGameLauncherWnd::ClearGameInfo(GameInfo& info)
{
    info.Clear();
}

void CGameLauncherWnd::ReportLauncherStatus(int status, std::string text)
{
    ::ReportLauncherStatus(status, std::move(text), m_startTimeMs);
}

DWORD WINAPI CGameLauncherWnd::GetUserGameDataThread(LPVOID parameter)
{
    std::unique_ptr<CGameDataJob> job(static_cast<CGameDataJob*>(parameter));
    LOG_INFO_W(L"开启获取最新的游戏版本的线程");
    GetGameInfo(job->window, job->request);
    return 0;
}

void CGameLauncherWnd::GetGameInfo(HWND window, const GameDataRequest& request)
{
    auto result = std::make_unique<GameDataResult>(RunGameData(request));
    PostOwnedObject(window, WM_GAME_DATA_DONE, std::move(result));
}

void CGameLauncherWnd::OnVersionCheckDone(VersionCheckResult* raw)
{
    // Wrapping the pointer frees the result on every path, including the early returns.
    std::unique_ptr<VersionCheckResult> result(raw);
    // A check that a newer one replaced, or one that ends while the window closes, leaves
    // nothing behind: its answer would overwrite the newer check's record and package.
    if (!result || m_closeRequested || !m_checkGeneration.IsCurrent(result->generation)) {
        if (result)
            LOG_INFO(FormatString("an outdated version check (%d) ended; its result is dropped", result->generation));
        return;
    }
    // A result reporting that the window went away has nothing to apply, even when its generation
    // is current.
    if (result->outcome == VersionCheckOutcome::WindowGone) return;
    if (result->storeGameInfo) m_gameInfo = result->gameInfo;
    if (!result->checkingTextId.empty())
        m_checkingText = CResourceRegistry::GetInstance()->GetText(result->checkingTextId.c_str());
    // A negative value leaves m_openForDownload as it was. 1 sets it to true, and 0 or any other
    // non-negative value sets it to false.
    if (result->released >= 0) CGameCilentRuntime::GetInstance()->m_openForDownload = result->released == 1;
    // The steps run under the result's own generation, so anything they arm or start is tagged
    // with this check.
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::OnGameDataDone(GameDataResult* raw)
{
    std::unique_ptr<GameDataResult> result(raw);
    // The same gate as the version check: a close or a newer check discards the game data.
    if (!result || m_closeRequested || !m_checkGeneration.IsCurrent(result->generation)) {
        if (result) LOG_INFO(FormatString("the game data of an outdated check (%d) is dropped", result->generation));
        return;
    }
    if (result->windowGone) return;
    // The package is replaced as a whole by the worker's copy.
    m_package = result->package;
    DoLifecycleSteps(result->steps, result->generation);
}

// The worker gets a copy of m_gameInfo as it stands now, so later changes on the window do not
// reach it.
void CGameLauncherWnd::StartGameDataWorker(int generation)
{
    auto job = std::make_unique<CGameDataJob>();
    job->window = m_hWnd;
    job->request.gameInfo = m_gameInfo;
    job->request.installedGameVersion = CGameCilentRuntime::GetInstance()->m_gameVersion;
    job->request.generation = generation;
    job->request.windowAlive = WindowAlive(m_hWnd);
    job->request.stop = &m_checkStop;
    HANDLE thread = CWorkerRegistry::Instance().StartThread("game data", GetUserGameDataThread, job.get());
    // On failure the unique_ptr frees the job at return, and no WM_GAME_DATA_DONE follows.
    if (thread == nullptr) {
        LOG_ERROR("the game data's worker did not start");
        return;
    }
    job.release();
    CloseHandle(thread);
}

// Steps run in list order. Posted messages queue behind anything already in the window's queue, so
// they are handled after this call returns.
void CGameLauncherWnd::DoLifecycleSteps(const LifecycleSteps& steps, int generation)
{
    for (const LifecycleStep& step : steps) {
        switch (step.kind) {
        case LifecycleStep::Kind::PostMsg:
            ::PostMessageW(m_hWnd, step.message, step.wParam, step.lParam);
            break;
        case LifecycleStep::Kind::SetTimer:
            // The generation that armed the game-info timer is recorded, so the timer's firing can
            // be matched to its check.
            if (step.timerId == TIMER_GAME_INFO_READY) m_gameInfoReadyGeneration = generation;
            ArmTimer(step.timerId, step.periodMs);
            break;
        case LifecycleStep::Kind::KillTimer:
            DisarmTimer(step.timerId);
            break;
        case LifecycleStep::Kind::StartWorker:
            // Any worker kind other than GameData starts the news worker.
            if (step.worker == LifecycleWorker::GameData)
                StartGameDataWorker(generation);
            else
                StartNewsWorker();
            break;
        case LifecycleStep::Kind::PostEvent:
            PostLauncherEvent(true, step.event);
            break;
        }
    }
}

// False once a close is requested, even for the newest generation.
bool CGameLauncherWnd::IsCurrentRoad(int generation) const
{
    return !m_closeRequested && m_checkGeneration.IsCurrent(generation);
}

void CGameLauncherWnd::CompareGameVersion()
{
    LOG_INFO_W(L"开始对比本地游戏文件");
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // With no installed version, the line shows the resource text COMMON_NONE in its place.
    const std::wstring installed =
        runtime->m_gameVersion.empty() ? texts->GetText(L"COMMON_NONE") : runtime->m_gameVersion;
    const std::wstring line = FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"),
                                               {installed, Utf8ToWString(m_gameInfo.game_version)});
    if (m_labStep != nullptr) m_labStep->SetText(line.c_str());
    LOG_INFO_W(line);

    auto job = std::make_unique<CLocalHashJob>();
    job->window = m_hWnd;
    job->request.installPath = runtime->m_gameSavePath;
    job->request.url = m_package.url;
    // The hashing is tagged with the generation current at this moment, so OnLocalHashDone drops
    // it if a new check begins before it ends.
    job->request.generation = m_checkGeneration.Current();
    // Hashing has its own stop flag, separate from m_checkStop.
    job->request.stop = &m_hashStop;
    // StartJobThread frees the job and logs when no thread starts; then no hash result ever
    // arrives.
    StartJobThread("local hashing", GetFileMD5Thread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::GetFileMD5Thread(LPVOID parameter)
{
    std::unique_ptr<CLocalHashJob> job(static_cast<CLocalHashJob*>(parameter));
    auto result = std::make_unique<LocalHashResult>(HashLocalPackage(job->request));
    // A hashing that the close stopped posts nothing: the window is going away.
    if (result->stopped) return 0;
    PostOwnedObject(job->window, WM_LOCAL_HASH_DONE, std::move(result));
    return 0;
}

void CGameLauncherWnd::OnLocalHashDone(LocalHashResult* raw)
{
    std::unique_ptr<LocalHashResult> result(raw);
    // Uses IsCurrentRoad, so a requested close also discards the hash.
    if (!result || !IsCurrentRoad(result->generation)) return;
    m_package.localPath = result->localPath;
    m_package.localMd5 = result->localMd5;
    DoLifecycleSteps(result->steps, result->generation);
}

CControlUI* CGameLauncherWnd::MainButtonByName(const std::wstring& name) const
{
    // The eight main buttons searched by name. The first match wins, and an empty or unknown name
    // gives nullptr.
    CButtonUI* const buttons[] = {m_btnDownload,   m_btnStopDownload, m_btnContinueDownload, m_btnUpdateGame,
                                  m_btnStopUpdate, m_btnStartGame,    m_btnCannotDown,       m_btnFeatureDown};
    for (CButtonUI* button : buttons) {
        if (button != nullptr && name == button->GetName().c_str()) return button;
    }
    return nullptr;
}

// Computes the install decision synchronously on the calling thread, then copies it into the
// members, the runtime and the controls in a fixed order: state, buttons and texts, unpack or
// pop-up, steps, and finally the size query.
void CGameLauncherWnd::GetFilesMd52()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    InstallDecisionRequest request;
    request.package = m_package;
    request.gameInfo = m_gameInfo;
    request.installPath = runtime->m_gameSavePath;
    request.installedVersion = runtime->m_gameVersion;
    request.totalDownloadSize = m_totalDownloadSize;
    request.packageCount = m_packageCount;
    request.startTimeMs = m_startTimeMs;
    request.generation = m_checkGeneration.Current();
    request.stop = &m_checkStop;
    const InstallDecision decision = DecideInstallState(request);

    m_package = decision.package;
    m_downloadQueue = decision.downloadQueue;
    m_unpackQueue = decision.unpackQueue;
    m_unpackRecords = decision.unpackRecords;
    m_totalDownloadSize = decision.totalDownloadSize;
    m_packageCount = decision.packageCount;
    if (decision.setCurrentDownloadUrl) m_currentDownloadUrl = decision.currentDownloadUrl;
    // These flags only ever set their member to 1. A false flag leaves the earlier value in place.
    if (decision.setIdle) m_isIdle = 1;
    if (decision.setIsUpdate) m_isUpdate = 1;
    // Clearing the runtime's stored package path and MD5 makes both read as empty from here on.
    if (decision.clearStoredPackage) {
        runtime->m_gamePackagePath.clear();
        runtime->m_gamePackageMd5.clear();
    }
    if (decision.forgetInstalledVersion) runtime->m_gameVersion.clear();

    // An unknown or empty button name changes no button.
    CControlUI* button = MainButtonByName(decision.mainButton);
    if (button != nullptr) {
        button->SetEnabled(decision.mainButtonEnabled);
        ShowStateButton(button);
    }
    if (!decision.versionLine.empty() && m_labStep != nullptr) m_labStep->SetText(decision.versionLine.c_str());
    if (decision.clearProgressTexts) {
        for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
            if (label == nullptr) continue;
            label->SetText(L"");
            label->SetVisible(true);
        }
    }
    // The downloader's job restarts at zero done, with the decision's total as its size.
    if (decision.resetJob) {
        m_downloadedSize = 0;
        m_downloader.SetJobDone(0);
        m_downloader.SetJobTotal(decision.jobTotal);
    }
    // MainButtonByName can return nullptr here, and that value is passed on to SetAutoExecuteBtn
    // as it is.
    if (!decision.autoExecuteButton.empty()) SetAutoExecuteBtn(MainButtonByName(decision.autoExecuteButton));
    // When both flags are set, unpacking wins and the update pop-up is not posted.
    if (decision.startUnpack) {
        if (m_labelUncompress != nullptr) {
            const std::wstring text = CResourceRegistry::GetInstance()->GetText(L"UNCOMPRESS_GAME");
            m_labelUncompress->SetText(FillLanguageText(text, {L"0%"}).c_str());
            m_labelUncompress->SetVisible(true);
        }
        if (m_uncompressProgress != nullptr) {
            m_uncompressProgress->SetValue(0);
            m_uncompressProgress->SetVisible(true);
        }
        UncompressGame();
    } else if (decision.postUpdatePop) {
        PostGameUpdatePop();
    }
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
    DoLifecycleSteps(decision.steps, decision.generation);
    // The size query starts only after the steps, with the decision's generation, so its answer is
    // matched against that check.
    if (decision.queryReinstallSize) StartReinstallSizeQuery(decision.generation);
}

void CGameLauncherWnd::StartReinstallSizeQuery(int generation)
{
    // The job is allocated with a raw new. It is deleted here if the thread fails to start;
    // otherwise the thread's unique_ptr takes it.
    auto* job = new CReinstallSizeJob{m_gameInfo, m_package, generation, &m_checkStop, m_hWnd};
    HANDLE thread =
        CWorkerRegistry::Instance().StartThread("reinstall size query", &CGameLauncherWnd::ReinstallSizeThread, job);
    if (thread == nullptr) {
        LOG_ERROR("the reinstall's size query could not start; the answer's size stands");
        delete job;
        return;
    }
    CloseHandle(thread);
}

DWORD WINAPI CGameLauncherWnd::ReinstallSizeThread(LPVOID parameter)
{
    std::unique_ptr<CReinstallSizeJob> job(static_cast<CReinstallSizeJob*>(parameter));
    // Unlike the other results, this one travels in lParam, with wParam zero.
    auto* result = new ReinstallSizeResult(QueryReinstallSize(job->info, job->package, job->generation, job->stop));
    // A window that is gone gets nothing; the result is then ours to free.
    if (!IsWindow(job->window) ||
        !::PostMessageW(job->window, WM_REINSTALL_SIZE_READY, 0, reinterpret_cast<LPARAM>(result)))
        delete result;
    return 0;
}

void CGameLauncherWnd::OnReinstallSizeReady(LPARAM parameter)
{
    std::unique_ptr<ReinstallSizeResult> result(reinterpret_cast<ReinstallSizeResult*>(parameter));
    // The answer is dropped if it was stopped, belongs to an older check, or was asked for a
    // package whose URL has since changed.
    if (!result || result->stopped || !m_checkGeneration.IsCurrent(result->generation) || result->url != m_package.url)
        return;
    // Only the difference is added, so the other packages' share of the total stays. For example,
    // a total of 500 with the package at 200 and an answer of 250 gives 550.
    m_totalDownloadSize += result->size - m_package.size;
    m_package.size = result->size;
    // The downloader's total follows the corrected sum.
    m_downloader.SetJobTotal(m_totalDownloadSize);
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::OnReserveState()
{
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // An installed game keeps its current button; only a game not yet installed shows the reserve
    // button.
    if (!runtime->m_gameVersion.empty()) return;
    ShowStateButton(m_btnFeatureDown);
    // The text reads RESERVERED_GAME when the reserve switch is 1, and RESERVER_GAME otherwise.
    SetReserveBtnText(Text(runtime->m_reserveGameSwitch == 1 ? L"RESERVERED_GAME" : L"RESERVER_GAME"));
}

void CGameLauncherWnd::OnWriteInstallRegistry()
{
    // Acts only while the download button is present, shown and enabled.
    if (m_btnDownload == nullptr || !m_btnDownload->IsVisible() || !m_btnDownload->IsEnabled()) return;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Once done the switches are off for good, so a message still queued finds nothing to do.
    if (runtime->m_enableAutoDown != 1 || runtime->m_reserveGameSwitch != 1) return;
    // The automatic path, held as UTF-8, becomes the runtime's install path and is also stored in
    // the config file.
    runtime->m_gameSavePath = Utf8ToWString(runtime->m_autoDownPath);
    const std::wstring installPath = runtime->m_gameSavePath;
    {
        CConfigFile store;
        store.SetGameSavePath(runtime->m_autoDownPath);
    }

    WriteInstallRegistry(installPath);

    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    ShowVersionLine();
    // The download is started by activating the button, as a click would.
    m_btnDownload->Activate();

    // Both switches are turned off and saved only after the download has been started.
    runtime->m_enableAutoDown = 0;
    runtime->m_reserveGameSwitch = 0;
    runtime->SaveFeatureDownConfig(nullptr);
}

void CGameLauncherWnd::OnAutoExecute()
{
    // The exchange reads and clears the button in one step, so a set button fires at most once,
    // even when the checks below then refuse it.
    CControlUI* button = m_autoExecuteBtn.exchange(nullptr);
    if (button == nullptr || !CanAutoExecuteStart() || !button->IsVisible()) return;
    LOG_INFO_W(L"即将自动触发按钮，按钮：" + std::wstring(button->GetName().c_str()));
    // m_isAutoClick is true only for the duration of Activate, so handlers reached through it can
    // tell an automatic click from a user's.
    m_isAutoClick = true;
    button->Activate();
    m_isAutoClick = false;
}

void CGameLauncherWnd::OnAutoUpdateGame()
{
    LOG_INFO_W(L"触发自动点击开始更新按钮");
    CEventParams params;
    params["game_version"] = WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
    params["game_updateVersion"] = m_gameInfo.game_version;
    // cost is the milliseconds since m_startTimeMs.
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    params["type"] = "auto";
    PostMainEvent(true, L"launcher_mainInterface.game_update.click", CompactJson(params));
    // The launcher is marked busy before the update begins.
    m_isIdle = 0;
    StartUpdateGame();
}

void CGameLauncherWnd::OnShowUpdatePop()
{
    CEventParams params;
    // The report carries the milliseconds since the launcher's start.
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.game_update_dlg.show", CompactJson(params));
    ShowGameUpdatePopDlg();
}
