#include "CGameLauncherWnd.h"

#include "GameData.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

std::wstring Text(const wchar_t* id)
{
    return CResourceRegistry::GetInstance()->GetText(id);
}

void PostRegistryWriteFailed(const std::wstring& key, const std::wstring& valueText)
{
    Json::Value params(Json::objectValue);
    params["path"] = WStringToUtf8(key);
    params["key_value"] = WStringToUtf8(valueText);
    PostMainEvent(true, L"launcher_mainInterface.write_regedit.failed", CompactJson(params));
}

} // namespace

void CGameLauncherWnd::OnReserveState()
{
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    const CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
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
    runtime->m_gameSavePath = Utf8ToWString(runtime->m_autoDownPath);
    const std::wstring installPath = runtime->m_gameSavePath;
    {
        CConfigFile store;
        store.SetGameSavePath(runtime->m_autoDownPath);
    }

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

    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);
    if (m_labStep != nullptr) {
        const std::wstring installed = runtime->m_gameVersion.empty() ? Text(L"NO_VERSION") : runtime->m_gameVersion;
        const std::wstring latest = Utf8ToWString(m_gameInfo.game_version);
        m_labStep->SetText(
            FormatWString(Text(L"LUANCHER_UPDATE_VERSION").c_str(), installed.c_str(), latest.c_str()).c_str());
        m_labStep->SetVisible(true);
    }
    m_btnDownload->Activate();

    runtime->m_enableAutoDown = 0;
    runtime->m_reserveGameSwitch = 0;
    runtime->SaveFeatureDownConfig(nullptr);
}

void CGameLauncherWnd::OnAutoExecute()
{
    CControlUI* button = m_autoExecuteBtn.exchange(nullptr);
    if (button == nullptr || !CanAutoExecuteStart() || !button->IsVisible()) return;
    LOG_INFO_W(L"即将自动触发按钮，按钮：" + std::wstring(button->GetName().c_str()));
    m_isAutoClick = true;
    button->Activate();
    m_isAutoClick = false;
}

void CGameLauncherWnd::OnAutoUpdateGame()
{
    LOG_INFO_W(L"触发自动点击开始更新按钮");
    Json::Value params(Json::objectValue);
    params["game_version"] = WStringToUtf8(CGameCilentRuntime::GetInstance()->m_gameVersion);
    params["game_updateVersion"] = m_gameInfo.game_version;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    params["type"] = "auto";
    PostMainEvent(true, L"launcher_mainInterface.game_update.click", CompactJson(params));
    m_isIdle = 0;
    StartUpdateGame();
}

void CGameLauncherWnd::OnShowUpdatePop()
{
    Json::Value params(Json::objectValue);
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(true, L"launcher_mainInterface.game_update_dlg.show", CompactJson(params));
    ShowGameUpdatePopDlg();
}
