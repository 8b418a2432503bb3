/*
 * Shows the settings dialog modally and then acts on what was chosen in it. OnSettingBtn copies
 * the dialog's four choices into locals before the dialog is destroyed, clears the modal handle,
 * and then handles them in a fixed order: a restart closes the window, a close that arrived during
 * the dialog ends the method, and otherwise the config is applied at once and a version check or a
 * repair is queued as a posted message. HandleSettingConfig applies the speed limit and the
 * autorun setting from the runtime singleton.
 */
#include "CGameLauncherWnd.h"

#include "CMultiDownloader.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "StringUtil.h"
#include "dialogs/CSettingWnd.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/ProcessUtil.h"

using namespace DuiLib;

void CGameLauncherWnd::OnSettingBtn()
{
    LOG_INFO_W(L"展示设置弹框,允许更新状态：" + std::to_wstring(m_isIdle));
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const std::wstring gameExe = runtime->m_gameSavePath + Utf8ToWString(m_gameInfo.game_exe);
    // The game counts as running when a process is found at the install path plus the exe name; a
    // running game turns off the dialog's update option.
    const bool gameRunning = !gameExe.empty() && FindProcessIdByPath(gameExe) != 0;

    bool confirmed = false, checkVersion = false, repair = false, restart = false;
    {
        CSettingWnd dialog;
        // The third argument is true only when the window is idle and the game is not running.
        dialog.SetData(m_launcherVersion, Utf8ToWString(m_gameInfo.game_version), m_isIdle != 0 && !gameRunning, L"",
                       L"", m_startTimeMs);
        const std::wstring caption = CResourceRegistry::GetInstance()->GetText(L"SETTING");
        // If Create fails, all four flags stay false, so only the cleanup below runs.
        if (dialog.Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            // A close of the main window meanwhile closes the dialog first; the end of the
            // loop then brings that close back (m_closeRequested).
            RunModalChild(dialog, &m_settingWndHandle, nullptr, 1);
            confirmed = dialog.NeedHandleConfig();
            checkVersion = dialog.m_checkVersionRequested;
            repair = dialog.m_repairRequested;
            restart = dialog.m_restartRequested;
        }
    }
    m_canCloseNow = true;
    m_settingWndHandle = nullptr;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);

    if (m_btnFeatureDown != nullptr && m_btnFeatureDown->IsVisible() && runtime->m_gameVersion.empty())
        ::PostMessageW(m_hWnd, WM_RESERVE_STATE, 0, 0);
    LOG_INFO_W(L"设置弹框已经关闭");

    // A restart takes precedence: the close is posted with wParam 1 and the config, version check
    // and repair choices are dropped.
    if (restart) {
        m_restartOnExit = true;
        ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
        return;
    }
    // The close that waited for the dialog has been posted again by RunModalChild.
    if (m_closeRequested) return;
    // The config is applied synchronously, so a version check or repair posted next already runs
    // under the new speed limit.
    if (confirmed) HandleSettingConfig();
    // At most one follow-up is posted; a version check wins over a repair.
    if (checkVersion)
        ::PostMessageW(m_hWnd, WM_INIT_GAME_CONFIG, 0, 0);
    else if (repair)
        ::PostMessageW(m_hWnd, WM_REPAIR_GAME, 0, 0);
}

void CGameLauncherWnd::HandleSettingConfig()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    if (!runtime->m_speedLimit.empty()) {
        LOG_INFO_W(L"处理设置限速：" + runtime->m_speedLimit);
        // The main downloader takes the limit in KB and the repair downloader takes bytes, so a
        // limit parsed as 512 gives 512 and 524288.
        const long long limitKB = ParseSpeedLimitKB(runtime->m_speedLimit);
        m_downloader.SetSpeedLimit(limitKB);
        // Without a repair downloader yet, nothing is set here; StartRepairDownload receives
        // m_speedLimit when a repair starts.
        if (m_repairDownloader) m_repairDownloader->SetSpeedLimit(limitKB * 1024);
    }
    // Only the exact text "true" turns autorun on; any other value, including empty, removes it.
    if (runtime->m_autoStart == L"true") {
        LOG_INFO_W(L"处理设置开机启动");
        CSettingWnd::SetAutoRun(true);
    } else {
        LOG_INFO_W(L"处理删除开机启动");
        CSettingWnd::SetAutoRun(false);
    }
}
