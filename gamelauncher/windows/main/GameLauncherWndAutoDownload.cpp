/*
 * Handles the messages behind the reserve button, the automatic install-path setup, one-shot
 * automatic clicks and the update prompt. OnWriteInstallRegistry checks again the conditions
 * ShowStateButton tests before posting WM_WRITE_INSTALL_REGISTRY. It then saves the path, clicks
 * download and turns both switches off. OnAutoExecute clicks the button that SetAutoExecuteBtn
 * stored, at most once.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "Logger.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::OnReserveState()
{
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // An installed version means the game is present, so the reserve button is not shown.
    if (!runtime->m_gameVersion.empty()) return;
    ShowStateButton(m_btnFeatureDown);
    SetReserveBtnText(Text(runtime->m_reserveGameSwitch == 1 ? L"RESERVERED_GAME" : L"RESERVER_GAME"));
}

void CGameLauncherWnd::OnWriteInstallRegistry()
{
    if (m_btnDownload == nullptr || !m_btnDownload->IsVisible() || !m_btnDownload->IsEnabled()) return;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Once done the switches are off for good, so a message still queued finds nothing to do.
    if (runtime->m_enableAutoDown != 1 || runtime->m_reserveGameSwitch != 1) return;
    // The UTF-8 auto-download path becomes the wide save path used by the download and is also
    // saved through a short-lived CConfigFile.
    runtime->m_gameSavePath = Utf8ToWString(runtime->m_autoDownPath);
    const std::wstring installPath = runtime->m_gameSavePath;
    {
        CConfigFile store;
        store.SetGameSavePath(runtime->m_autoDownPath);
    }

    WriteInstallRegistry(installPath);

    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    ShowVersionLine();
    // Activate clicks download as a user would, so the normal install path runs.
    m_btnDownload->Activate();

    // Clearing both switches and saving stops later ShowStateButton calls from queuing this setup
    // again.
    runtime->m_enableAutoDown = 0;
    runtime->m_reserveGameSwitch = 0;
    runtime->SaveFeatureDownConfig(nullptr);
}

void CGameLauncherWnd::OnAutoExecute()
{
    // exchange reads and clears the button in one step, so a second message finds nothing even
    // when this one returns early.
    CControlUI* button = m_autoExecuteBtn.exchange(nullptr);
    if (button == nullptr || !CanAutoExecuteStart() || !button->IsVisible()) return;
    LOG_INFO_W(L"即将自动触发按钮，按钮：" + std::wstring(button->GetName().c_str()));
    // The flag is true only during Activate, so OnClick reports the click as automatic.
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
    m_isIdle = 0;
    StartUpdateGame();
}

void CGameLauncherWnd::OnShowUpdatePop()
{
    CEventParams params;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.game_update_dlg.show", CompactJson(params));
    ShowGameUpdatePopDlg();
}
