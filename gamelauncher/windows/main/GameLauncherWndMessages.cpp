/*
 * Routes the window's messages and timer ticks to the launcher's handlers and lets worker threads
 * have UI-thread work done for them. HandleCustomMessage sends tray notifications and worker
 * requests straight to their handlers and returns, so these never reach the panels. Timer ticks go
 * to OnTimer, and the remaining launcher messages each map to one handler; both then pass to
 * HandOnToPanels with bHandled left FALSE. Worker requests let other threads set or kill timers,
 * drive the taskbar progress and hand back results of background checks as pointers in wParam.
 * ArmTimer and DisarmTimer post those timer requests whenever the caller is not the window's
 * thread.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "Logger.h"
#include "ProgressTexts.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

using namespace DuiLib;

LRESULT CGameLauncherWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    // Tray notifications return here, before the panels and before bHandled could change.
    if (uMsg == WM_TRAY_NOTIFY) {
        OnTrayNotify(lParam);
        return 0;
    }
    // WM_TIMER matches no case in the switch below, so after OnTimer it falls through to the
    // panels.
    if (uMsg == WM_TIMER) {
        OnTimer(uMsg, wParam, lParam, bHandled);
    } else if (OnWorkerRequest(uMsg, wParam, lParam)) {
        return 0;
    }
    switch (uMsg) {
    case WM_LAUNCHER_UPDATE_FOUND:
        ShowLauncherUpdateWnd();
        break;
    case WM_LOCAL_MD5_READY:
        // The hashing of a check that a newer one replaced decides nothing.
        if (IsCurrentRoad(static_cast<int>(wParam)))
            GetFilesMd52();
        else
            LOG_INFO(FormatString("the local hashing of an outdated check (%d) is dropped", static_cast<int>(wParam)));
        break;
    case WM_REINSTALL_SIZE_READY:
        OnReinstallSizeReady(lParam);
        break;
    case WM_GAME_DOWNLOAD_PROGRESS:
        OnDownloadProgressMessage(static_cast<int>(wParam));
        break;
    case WM_UNCOMPRESS_PROGRESS:
        OnUncompressProgress(static_cast<int>(wParam));
        break;
    case WM_UNCOMPRESS_SUCCESS:
        UncompressSuccess();
        break;
    case WM_UNCOMPRESS_FAILED:
        OnUncompressFailed();
        break;
    case WM_GAME_DOWNLOAD_SUCCESS:
        DownloadSuccess();
        break;
    case WM_PACKAGE_MD5_READY:
        CompareAllFileMd5();
        break;
    case WM_GAME_DOWNLOAD_FAILED:
        OnGameDownloadFailed();
        break;
    case WM_HTTP_REQUEST_FAILED:
        OnHttpRequestFailed(static_cast<int>(lParam));
        break;
    case WM_INIT_GAME_CONFIG:
    case WM_GAME_QUIT_CHECK_UPDATE:
        InitGameConfig();
        break;
    case WM_TRAY_MENU_COMMAND:
        OnTrayMenuCommand(wParam);
        break;
    case WM_REPAIR_GAME:
        OnRepairGame();
        break;
    case WM_REPAIR_CHECK_PROGRESS:
        OnRepairCheckProgress(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case WM_REPAIR_DOWNLOAD_START:
        OnDownloadRepairFiles();
        break;
    case WM_REPAIR_SIZE_TEXT:
        // wParam carries a pointer to a wide string, not a number.
        OnRepairSizeText(reinterpret_cast<std::wstring*>(wParam));
        break;
    case WM_REPAIR_PROGRESS:
        OnRepairProgress(static_cast<int>(wParam));
        break;
    case WM_REPAIR_SPEED:
        OnRepairSpeed(wParam, lParam);
        break;
    case WM_REPAIR_RESULT:
        OnRepairResult(lParam);
        break;
    case WM_REPAIR_ITEM_FAILED:
        OnRepairFailed();
        break;
    case WM_REPAIR_ITEM_DONE:
        OnRepairItemDone();
        break;
    case WM_REPAIR_CONFIG_FAILED:
        OnRepairConfigFailed();
        break;
    case WM_MOBILE_GUIDE_READY:
        OnMobileGuideReady();
        break;
    case WM_PAY_IMAGE_READY:
        OnPayImageReady();
        break;
    case WM_AUTO_UPDATE_GAME:
        OnAutoUpdateGame();
        break;
    case WM_SHOW_UPDATE_POP:
        OnShowUpdatePop();
        break;
    case WM_AUTO_EXECUTE:
        OnAutoExecute();
        break;
    case WM_RESERVE_STATE:
        OnReserveState();
        break;
    case WM_WRITE_INSTALL_REGISTRY:
        OnWriteInstallRegistry();
        break;
    case WM_GAME_DOWNLOAD_PAUSED:
        // The continue button is enabled only once the package worker reports that it has stopped;
        // the pause click may leave it disabled until then.
        if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(true);
        break;
    case WM_PLAY_BUTTON_ENABLE:
        // Only wParam == 1 enables the start button; every other value disables it.
        if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(wParam == 1);
        break;
    case WM_VERSION_CHECK_UI:
        OnVersionCheckUi(wParam);
        break;
    default:
        break;
    }
    // Every message, timers included, goes on to the panel and the toolbar, and then to
    // the kit's own processing.
    HandOnToPanels(uMsg, wParam, lParam, bHandled);
    // The panels may have set bHandled; it is reset so the kit still processes the message.
    bHandled = FALSE;
    return 0;
}

// Returns true when the message was one of the worker requests and has been carried out; false
// sends the caller on to the ordinary handlers.
bool CGameLauncherWnd::OnWorkerRequest(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_REQUEST_SET_TIMER:
        ::SetTimer(m_hWnd, static_cast<UINT_PTR>(wParam), static_cast<UINT>(lParam), nullptr);
        return true;
    case WM_REQUEST_KILL_TIMER:
        ::KillTimer(m_hWnd, static_cast<UINT_PTR>(wParam));
        return true;
    case WM_REQUEST_TASKBAR_STATE:
        SetTaskbarProgressState(static_cast<int>(wParam));
        return true;
    case WM_REQUEST_TASKBAR_VALUE:
        SetTaskbarProgressValue(static_cast<int>(wParam));
        return true;
    case WM_VERSION_CHECK_DONE:
        OnVersionCheckDone(reinterpret_cast<VersionCheckResult*>(wParam));
        return true;
    case WM_GAME_DATA_DONE:
        OnGameDataDone(reinterpret_cast<GameDataResult*>(wParam));
        return true;
    case WM_LOCAL_HASH_DONE:
        OnLocalHashDone(reinterpret_cast<LocalHashResult*>(wParam));
        return true;
    case WM_PACKAGE_DOWNLOAD_DONE:
        OnPackageDownloadDone(reinterpret_cast<PackageDownloadResult*>(wParam));
        return true;
    case WM_PACKAGE_HASH_DONE:
        OnPackageHashDone(reinterpret_cast<PackageHashResult*>(wParam));
        return true;
    default:
        return false;
    }
}

// Only the two known states change the UI; any other value leaves it as it is.
void CGameLauncherWnd::OnVersionCheckUi(WPARAM state)
{
    if (state == kVersionCheckUiCannotDownload) {
        if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
        ShowStateButton(m_btnCannotDown);
    } else if (state == kVersionCheckUiChecking) {
        ShowStateButton(m_btnStartGame);
        // The start button is shown but disabled while the check runs; the label below shows the
        // current checking text.
        if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
        if (m_labelCompareMd5 != nullptr) {
            m_labelCompareMd5->SetText(m_checkingText.c_str());
            m_labelCompareMd5->SetVisible(true);
        }
    }
}

LRESULT CGameLauncherWnd::OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    switch (wParam) {
    // The banner advances only when the announcement panel exists.
    case TIMER_BANNER:
        if (m_annWnd != nullptr) {
            bHandled = TRUE;
            AdvanceBanner();
        }
        break;
    case TIMER_CHECKING_DOTS:
        ShowCheckingDots(m_checkingDots);
        break;
    case TIMER_COMPARE_MD5_DOTS:
        ShowCheckingDots(m_compareDots);
        break;
    case TIMER_APPLY_BG_IMAGE:
        ::KillTimer(m_hWnd, TIMER_APPLY_BG_IMAGE);
        // The new path must be stored first, because ApplyBackgroundNow reads the path back from
        // the runtime.
        StoreNewBackground();
        ApplyBackgroundNow();
        break;
    case TIMER_GAME_INFO_READY:
        OnGameInfoReady();
        break;
    case TIMER_DOWNLOAD_REPORT:
        PostDownloadReport();
        break;
    default:
        break;
    }
    // Every timer also reaches the panel and the toolbar.
    bHandled = FALSE;
    return 0;
}

// counter picks the dot pattern modulo 3, e.g. 0 shows "Checking...", 1 "Checking.", 2
// "Checking..", and 3 starts over; each timer passes its own counter.
void CGameLauncherWnd::ShowCheckingDots(unsigned& counter)
{
    static const wchar_t* const kDots[] = {L"%s...", L"%s.", L"%s.."};
    if (m_labelCompareMd5 != nullptr)
        m_labelCompareMd5->SetText(FormatWString(kDots[counter % 3], m_checkingText.c_str()).c_str());
    ++counter;
}

void CGameLauncherWnd::ApplyBackgroundNow()
{
    // The path comes from the runtime singleton, which StoreNewBackground has updated.
    const std::wstring path = CGameCilentRuntime::GetInstance()->m_bgImagePath;
    if (m_root != nullptr) m_root->SetAttribute(L"bkimage", FormatWString(L"file='%s'", path.c_str()).c_str());
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
    LOG_INFO_W(L"设置背景图");
}

// Runs on the TIMER_GAME_INFO_READY tick; it moves from the checking stage to the version
// comparison.
void CGameLauncherWnd::OnGameInfoReady()
{
    ::KillTimer(m_hWnd, TIMER_GAME_INFO_READY);
    // The game data of a check that a newer one replaced: its package is not the answer's.
    if (!m_checkGeneration.IsCurrent(m_gameInfoReadyGeneration)) {
        LOG_INFO(FormatString("the game data of an outdated check (%d) is dropped", m_gameInfoReadyGeneration));
        return;
    }
    ::KillTimer(m_hWnd, TIMER_CHECKING_DOTS);
    ::SetTimer(m_hWnd, TIMER_COMPARE_MD5_DOTS, kCompareMd5DotsPeriodMs, nullptr);
    // Set before the compare timer's first tick, so that ShowCheckingDots formats the new text.
    m_checkingText = CResourceRegistry::GetInstance()->GetText(L"COMPARE_MD5");
    CompareGameVersion();
}

// Sent on each TIMER_DOWNLOAD_REPORT tick; it reports the download state as an event and skips any
// tick where the speed is about zero.
void CGameLauncherWnd::PostDownloadReport()
{
    const double speed = m_downloader.GetSpeed();
    if (speed > -0.0000001 && speed < 0.000001) return; // no transfer runs
    CEventParams params;
    params["game_version"] = WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
    // speed is in bytes per second; 204800 becomes "200.00Kb/s".
    params["install_speed"] = WStringToUtf8(FormatWString(L"%.2lfKb/s", speed / 1024));
    params["install_rate"] =
        m_labelPercent != nullptr ? WStringToUtf8(std::wstring(m_labelPercent->GetText().c_str())) : std::string();
    params["time_remain"] = WStringToUtf8(FormatWString(L"%.0lf", m_downloader.GetRemainSeconds()));
    // cost is the number of ms since m_startTimeMs.
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.gameDownload_detail.api", CompactJson(params));
}

bool CGameLauncherWnd::OnUiThread() const
{
    // True before the window exists (m_hWnd null) or when the calling thread owns the window.
    return m_hWnd == nullptr || ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

void CGameLauncherWnd::ArmTimer(UINT_PTR id, UINT periodMs)
{
    // Timers belong to the window's thread, so other threads post the request, and OnWorkerRequest
    // sets the timer on the UI thread.
    if (OnUiThread())
        ::SetTimer(m_hWnd, id, periodMs, nullptr);
    else
        ::PostMessageW(m_hWnd, WM_REQUEST_SET_TIMER, static_cast<WPARAM>(id), static_cast<LPARAM>(periodMs));
}

void CGameLauncherWnd::DisarmTimer(UINT_PTR id)
{
    if (OnUiThread())
        ::KillTimer(m_hWnd, id);
    else
        ::PostMessageW(m_hWnd, WM_REQUEST_KILL_TIMER, static_cast<WPARAM>(id), 0);
}
