/*
 * Shows the launcher-update dialog. It first asks an open settings dialog to close, brings the
 * main window up and posts a show event with both versions and the elapsed time. It then runs
 * CLauncherUpdateWnd modally with the offered installer URLs, MD5 and temp folder. After the
 * dialog is destroyed, it clears the handle and the close flag and, unless the main window is
 * already closing, closes the launcher if the dialog asked for that.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <memory>

#include "LauncherEvents.h"
#include "StringUtil.h"
#include "dialogs/CLauncherUpdateWnd.h"
#include "resource/CResourceRegistry.h"

using namespace DuiLib;

void CGameLauncherWnd::ShowLauncherUpdateWnd()
{
    // IsWindow guards against a handle whose dialog has already gone; m_canCloseNow stays false
    // until this method sets it back at its end.
    if (m_settingWndHandle != nullptr && ::IsWindow(m_settingWndHandle)) {
        m_canCloseNow = false;
        ::PostMessageW(m_settingWndHandle, WM_CLOSE, 0, 0);
    }
    BringUp();

    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    const std::wstring offered = Utf8ToWString(m_gameInfo.launcher_version);
    const std::wstring versionText =
        FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"), {m_launcherVersion, offered});
    CEventParams params;
    params["launcher_version"] = WStringToUtf8(m_launcherVersion);
    params["update_version"] = m_gameInfo.launcher_version;
    // The cost is the milliseconds since start: a start at 1000 and a current time of 4500 give
    // 3500.
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostLauncherEvent(true, LauncherEvent{L"launcher_update.update_pop.show", L"launcher_update", CompactJson(params)});
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    bool closeLauncher = false;
    bool closing = false;
    {
        // Its destructor stops and waits for the download worker before the object goes.
        auto dialog = std::make_unique<CLauncherUpdateWnd>();
        dialog->m_versionText = versionText;
        dialog->m_installerUrls = m_gameInfo.launcher_url;
        dialog->m_installerMd5 = m_gameInfo.launcher_md5;
        dialog->m_startTimeMs = m_startTimeMs;
        dialog->m_tempFolder = m_launcherTempFolder;
        dialog->m_autoUpdateAllowed = CanAutoExecuteStart();
        const std::wstring caption = texts->GetText(L"LAUNCHER_UPDATE");
        if (dialog->Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            // RunModalChild sets closing when a close of the main window arrives during the
            // dialog.
            RunModalChild(*dialog, &m_launcherUpdateWndHandle, &closing, 1);
            closeLauncher = dialog->m_closeLauncher;
        }
    }
    // The dialog is destroyed, and its worker stopped, before the flags are reset.
    m_canCloseNow = true;
    m_launcherUpdateWndHandle = nullptr;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);

    // A close of the main window during the dialog has been brought back by the end of
    // its modal loop already.
    if (closing) return;
    // wParam 1 matches the close OnSettingBtn posts for a restart.
    if (closeLauncher) ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
}
