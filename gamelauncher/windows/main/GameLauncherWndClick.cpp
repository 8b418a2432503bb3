/*
 * Dispatches clicks on the launcher's controls and handles reservation, pause and continue.
 * OnClick compares the sender with each stored control pointer, logs the click and posts an
 * analytics event. That event carries versions, progress and elapsed milliseconds, and then the
 * matching handler runs. Pause and continue ask PlanPause and PlanContinue whether the repair pool
 * or the package transfer is affected. Reservation flips m_reserveGameSwitch after a dialog and
 * saves it. The state-button helpers show one main button at a time.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CMultiDownloader.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "StringUtil.h"
#include "dialogs/CErrorMsgWnd.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

// Every click is logged under the handler's name, as the other windows log theirs.
void LogClick(const std::wstring& text)
{
    // Level 2 with the fixed name CGameLauncherWnd::OnClick, so entries name the handler rather
    // than this helper.
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, "CGameLauncherWnd::OnClick", text);
}

using resourcetext::Text;

std::string InstalledVersion()
{
    // The runtime's wide version as UTF-8 for event params; it is empty when nothing is installed.
    return WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
}

} // namespace

void CGameLauncherWnd::OnClick(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) return;
    // Milliseconds since m_startTimeMs; progress is 0 when the bar control is missing.
    const Json::Int64 cost = CurrentTimeMs() - m_startTimeMs;
    const int progress = m_downProgress != nullptr ? m_downProgress->GetValue() : 0;
    // Before any game is installed the pause and continue events name the answer's version.
    const std::string versionOrLatest = InstalledVersion().empty() ? m_gameInfo.game_version : InstalledVersion();

    if (sender == m_btnClose) {
        LogClick(L"点击关闭按钮");
        OnCloseClick();
    } else if (sender == m_btnMin) {
        LogClick(L"点击最小化按钮");
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (sender == m_btnSetting) {
        LogClick(L"点击设置按钮");
        OnSettingBtn();
    } else if (sender == m_btnUpdateGame) {
        LogClick(L"点击开始更新按钮");
        CEventParams params;
        params["game_version"] = InstalledVersion();
        params["game_updateVersion"] = m_gameInfo.game_version;
        params["cost"] = cost;
        // True only when OnAutoExecute's Activate caused this click.
        params["auto_update"] = m_isAutoClick;
        m_isAutoClick = false; // only WM_AUTO_EXECUTE's own click counts as automatic
        PostMainEvent(true, L"launcher_mainInterface.game_update.click", CompactJson(params));
        m_isIdle = 0;
        // 1 starts an update; the download button below passes 0.
        StartDownloadGame(1);
    } else if (sender == m_btnStopUpdate) {
        LogClick(L"点击停止更新按钮");
        CEventParams params;
        params["game_version"] = InstalledVersion();
        params["game_updateVersion"] = m_gameInfo.game_version;
        // The bar's value at the moment of the pause.
        params["update_rate"] = progress;
        params["cost"] = cost;
        PostMainEvent(true, L"launcher_mainInterface.update_suspend.click", CompactJson(params));
        OnCancleDownloadBtnClick();
    } else if (sender == m_btnDownload) {
        LogClick(L"点击开始下载按钮");
        CEventParams params;
        params["game_version"] = m_gameInfo.game_version;
        params["auto_download"] = m_isAutoClick;
        m_isAutoClick = false;
        PostMainEvent(true, L"launcher_mainInterface.game_install.click", CompactJson(params));
        m_isIdle = 0;
        StartDownloadGame(0);
    } else if (sender == m_btnStopDownload || sender == m_btnContinueDownload) {
        // Pause and continue share one branch; pause picks the event name and the handler.
        const bool pause = sender == m_btnStopDownload;
        LogClick(pause ? L"点击停止下载按钮" : L"点击继续下载按钮");
        CEventParams params;
        params["game_version"] = versionOrLatest;
        params["install_rate"] = progress;
        params["cost"] = cost;
        PostMainEvent(true,
                      pause ? L"launcher_mainInterface.install_suspend.click"
                            : L"launcher_mainInterface.install_continue.click",
                      CompactJson(params));
        if (pause) {
            OnCancleDownloadBtnClick();
        } else {
            // Only continue marks the launcher busy; pause leaves m_isIdle alone.
            m_isIdle = 0;
            OnContinueDownloadBtnClick();
        }
    } else if (sender == m_btnStartGame) {
        // The game's executable name is passed as wide text.
        OnStartGameBtnClick(Utf8ToWString(m_gameInfo.game_exe));
    } else if (sender == m_btnChoosePath) {
        LogClick(L"点击选择游戏安装路径按钮");
        OnChoosePathBtnClick();
    } else if (sender == m_mobileTips) {
        LogClick(L"点击游戏获取提示");
        OnMobileTipsClick();
    } else if (sender == m_webPayBtn) {
        LogClick(L"点击充值中心按钮");
        OnWebPayClick();
    } else if (sender == m_btnFeatureDown) {
        OnReservationClick();
    }
}

void CGameLauncherWnd::OnCloseClick()
{
    const std::wstring& closeType = CGameCilentRuntime::GetInstance()->m_closeType;
    // An empty setting or "2" closes the launcher, with wParam 1.
    if (closeType.empty() || closeType == L"2") {
        ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
        return;
    }
    // "1" and every other text hide the launcher to the notification area.
    HideToTray();
}

void CGameLauncherWnd::OnReservationClick()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // A switch of 1 means already reserved, so the click offers to cancel.
    if (runtime->m_reserveGameSwitch == 1) {
        std::unique_ptr<CErrorMsgWnd> box = CErrorMsgWnd::ShowMsgBox(this, Text(L"HINT"), Text(L"CANCEL_RESERVER_TIP"),
                                                                     Text(L"OK"), Text(L"CANCEL"), 0);
        if (!box) return;
        bool closing = false;
        // The plugin window is visible only while the box runs modally.
        if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
        RunModalChild(*box, nullptr, &closing);
        if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
        // A window closing during the modal loop counts as no, whatever the box returned.
        const bool confirmed = !closing && box->m_result == 1;
        // The box is destroyed before any state changes.
        box.reset();
        if (!confirmed) return;
        PostMainEvent(true, L"launcher_mainInterface.reserved_cancel.click", "");
        runtime->m_reserveGameSwitch = 0;
        SetReserveBtnText(Text(L"RESERVER_GAME"));
        runtime->SaveFeatureDownConfig(nullptr);
        return;
    }
    // Reservation is turned on only when the dialog returns 1.
    if (ShowFeatureDownDlg() != 1) return;
    PostMainEvent(true, L"launcher_mainInterface.reserved_enable.click", "");
    runtime->m_reserveGameSwitch = 1;
    runtime->SaveFeatureDownConfig(nullptr);
    SetReserveBtnText(Text(L"RESERVERED_GAME"));
}

void CGameLauncherWnd::ShowStateButton(CControlUI* button)
{
    // A button left out of this list would stay visible beside the chosen one.
    CControlUI* const buttons[] = {m_btnDownload,   m_btnStopDownload, m_btnContinueDownload, m_btnUpdateGame,
                                   m_btnStopUpdate, m_btnStartGame,    m_btnCannotDown,       m_btnFeatureDown};
    for (CControlUI* each : buttons) {
        if (each != nullptr) each->SetVisible(false);
    }
    if (button == nullptr) return;
    button->SetVisible(true);
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Download shown with both switches on and no installed version queues the install path setup.
    if (button == m_btnDownload && runtime->m_enableAutoDown == 1 && runtime->m_reserveGameSwitch == 1 &&
        runtime->m_gameVersion.empty())
        ::PostMessageW(m_hWnd, WM_WRITE_INSTALL_REGISTRY, 0, 0);
}

void CGameLauncherWnd::ResetToStartState()
{
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
        if (label != nullptr) label->SetText(L"");
    }
    if (m_downProgress != nullptr) m_downProgress->SetValue(0);
    for (CControlUI* control : std::initializer_list<CControlUI*>{
             m_uncompressProgress, m_downProgress, m_labelUncompress, m_labelRepairGame, m_repairDetail}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    ShowStateButton(m_btnStartGame);
    // Marks the launcher idle; the window flashes to draw attention.
    m_isIdle = 1;
    ::FlashWindow(m_hWnd, TRUE);
    SetTaskbarProgressState(TBPF_NOPROGRESS);
}

void CGameLauncherWnd::ShowReadyToPlay()
{
    ResetToStartState();
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    LOG_INFO_W(L"显示开始游戏按钮");
}

void CGameLauncherWnd::SetReserveBtnText(const std::wstring& text)
{
    if (m_btnFeatureDown == nullptr) return;
    m_btnFeatureDown->SetText(text.c_str());
    m_btnFeatureDown->SetToolTip(text.c_str());
}

void CGameLauncherWnd::PostGameUpdatePop()
{
    // Cleared before posting, so the prompt is queued once each time the flag is set.
    if (!m_updatePopPending) return;
    m_updatePopPending = false;
    ::PostMessageW(m_hWnd, WM_SHOW_UPDATE_POP, 0, 0);
}

void CGameLauncherWnd::StartUpdateGame()
{
    StartDownloadGame(1);
}

void CGameLauncherWnd::OnCancleDownloadBtnClick()
{
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelSpeedText,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(false);
    }
    // PlanPause decides from whether a repair downloader exists and runs; only the RepairPool
    // target is paused here.
    const PausePlan plan = PlanPause(m_repairDownloader != nullptr, m_repairRunning);
    if (plan.target == PauseTarget::RepairPool) m_repairDownloader->Pause();
    LOG_INFO_W(plan.logText);
    // A package transfer offers continue only once its worker has ended (WM_GAME_DOWNLOAD_PAUSED).
    if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(plan.continueEnabled);
    ShowStateButton(m_btnContinueDownload);
    // Marks the transfer paused for the rest of the window.
    m_downloadPaused = 1;
}

void CGameLauncherWnd::OnContinueDownloadBtnClick()
{
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelSpeedText,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(true);
    }
    // Placeholders until the first progress report arrives.
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(L"0Kb/s");
    if (m_labelTime != nullptr) m_labelTime->SetText(L"--:--:--");
    const std::wstring& speedLimit = CGameCilentRuntime::GetInstance()->m_speedLimit;
    // PlanContinue also weighs the update flag, current URL and speed limit, and returns the
    // target, the button name, a repair speed limit and whether a worker starts.
    const ContinuePlan plan =
        PlanContinue(m_repairDownloader != nullptr, m_repairRunning, m_isUpdate, m_currentDownloadUrl, speedLimit);
    if (plan.target == PauseTarget::RepairPool) {
        if (!speedLimit.empty()) LOG_INFO_W(L"处理设置限速：" + speedLimit);
        // The speed limit is set before Resume, so the pool restarts at the chosen rate.
        m_repairDownloader->SetSpeedLimit(plan.repairSpeedLimitBytesPerSecond);
        m_repairDownloader->Resume();
    }
    ShowStateButton(MainButtonByName(plan.button));
    // With no worker to start, the paused flag and the progress bar stay as they are.
    if (!plan.startWorker) return;
    m_downloadPaused = 0;
    if (m_downProgress != nullptr) m_downProgress->SetVisible(true);
    // Progress is reported before the worker starts, so the bar shows current values at once.
    ReportDownloadDetail();
    StartDownloadWorker();
}
