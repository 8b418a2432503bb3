#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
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
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, "CGameLauncherWnd::OnClick", text);
}

using resourcetext::Text;

std::string InstalledVersion()
{
    return WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
}

} // namespace

void CGameLauncherWnd::OnClick(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) return;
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
        params["auto_update"] = m_isAutoClick;
        m_isAutoClick = false; // only WM_AUTO_EXECUTE's own click counts as automatic
        PostMainEvent(true, L"launcher_mainInterface.game_update.click", CompactJson(params));
        m_isIdle = 0;
        StartDownloadGame(1);
    } else if (sender == m_btnStopUpdate) {
        LogClick(L"点击停止更新按钮");
        CEventParams params;
        params["game_version"] = InstalledVersion();
        params["game_updateVersion"] = m_gameInfo.game_version;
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
            m_isIdle = 0;
            OnContinueDownloadBtnClick();
        }
    } else if (sender == m_btnStartGame) {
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
    if (runtime->m_reserveGameSwitch == 1) {
        std::unique_ptr<CErrorMsgWnd> box = CErrorMsgWnd::ShowMsgBox(this, Text(L"HINT"), Text(L"CANCEL_RESERVER_TIP"),
                                                                     Text(L"OK"), Text(L"CANCEL"), 0);
        if (!box) return;
        bool closing = false;
        if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
        RunModalChild(*box, nullptr, &closing);
        if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
        const bool confirmed = !closing && box->m_result == 1;
        box.reset();
        if (!confirmed) return;
        PostMainEvent(true, L"launcher_mainInterface.reserved_cancel.click", "");
        runtime->m_reserveGameSwitch = 0;
        SetReserveBtnText(Text(L"RESERVER_GAME"));
        runtime->SaveFeatureDownConfig(nullptr);
        return;
    }
    if (ShowFeatureDownDlg() != 1) return;
    PostMainEvent(true, L"launcher_mainInterface.reserved_enable.click", "");
    runtime->m_reserveGameSwitch = 1;
    runtime->SaveFeatureDownConfig(nullptr);
    SetReserveBtnText(Text(L"RESERVERED_GAME"));
}
