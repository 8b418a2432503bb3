#include "CGameLauncherWnd.h"

#include "CWorkerRegistry.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathText.h"
#include "PathUtil.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "GameData.h"
#include "UnpackMarker.h"
#include "http/HttpResult.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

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

std::function<bool()> WindowAlive(HWND window)
{
    return [window] { return ::IsWindow(window) != FALSE; };
}

} // namespace

void CGameLauncherWnd::GetDownloaderKey()
{
    m_downloaderKey = ReadDownloaderKey();
}

void CGameLauncherWnd::InitGameConfig()
{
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
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(!view.installPathChosen && !CanAutoExecuteStart());
    for (const LauncherEvent& event : view.events) PostLauncherEvent(true, event);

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
    job->request.stop = &m_checkStop;
    job->request.postEvent = [](const LauncherEvent& event) { PostLauncherEvent(true, event); };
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
    ArmTimer(TIMER_CHECKING_DOTS, kCheckingDotsPeriodMs);
}

DWORD WINAPI CGameLauncherWnd::InitGetHomePageThread(LPVOID parameter)
{
    std::unique_ptr<CVersionCheckJob> job(static_cast<CVersionCheckJob*>(parameter));
    LOG_INFO_W(L"开启获取下载器版本信息线程");
    GetNewPackageGameInfo(job->window, job->request);
    return 0;
}

void CGameLauncherWnd::GetNewPackageGameInfo(HWND window, const VersionCheckRequest& request)
{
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
    std::unique_ptr<VersionCheckResult> result(raw);
    // A check that a newer one replaced, or one that ends while the window closes, leaves
    // nothing behind: its answer would overwrite the newer check's record and package.
    if (!result || m_closeRequested || !m_checkGeneration.IsCurrent(result->generation)) {
        if (result)
            LOG_INFO(FormatString("an outdated version check (%d) ended; its result is dropped", result->generation));
        return;
    }
    if (result->outcome == VersionCheckOutcome::WindowGone) return;
    if (result->storeGameInfo) m_gameInfo = result->gameInfo;
    if (!result->checkingTextId.empty())
        m_checkingText = CResourceRegistry::GetInstance()->GetText(result->checkingTextId.c_str());
    if (result->released >= 0) CGameCilentRuntime::GetInstance()->m_openForDownload = result->released == 1;
    DoLifecycleSteps(result->steps, result->generation);
}

void CGameLauncherWnd::OnGameDataDone(GameDataResult* raw)
{
    std::unique_ptr<GameDataResult> result(raw);
    if (!result || m_closeRequested || !m_checkGeneration.IsCurrent(result->generation)) {
        if (result) LOG_INFO(FormatString("the game data of an outdated check (%d) is dropped", result->generation));
        return;
    }
    if (result->windowGone) return;
    m_package = result->package;
    DoLifecycleSteps(result->steps, result->generation);
}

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
    if (thread == nullptr) {
        LOG_ERROR("the game data's worker did not start");
        return;
    }
    job.release();
    CloseHandle(thread);
}

void CGameLauncherWnd::DoLifecycleSteps(const LifecycleSteps& steps, int generation)
{
    for (const LifecycleStep& step : steps) {
        switch (step.kind) {
        case LifecycleStep::Kind::PostMsg:
            ::PostMessageW(m_hWnd, step.message, step.wParam, step.lParam);
            break;
        case LifecycleStep::Kind::SetTimer:
            if (step.timerId == TIMER_GAME_INFO_READY) m_gameInfoReadyGeneration = generation;
            ArmTimer(step.timerId, step.periodMs);
            break;
        case LifecycleStep::Kind::KillTimer:
            DisarmTimer(step.timerId);
            break;
        case LifecycleStep::Kind::StartWorker:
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
