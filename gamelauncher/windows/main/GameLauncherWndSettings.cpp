/*
 * Runs the settings dialog and the choice of install folder. OnSettingBtn shows the settings
 * dialog modally over the dimmed plugin window and copies its requests out before the dialog is
 * destroyed. It then acts on them in a fixed order: restart, then a pending close, then the
 * settings, then a version check or a repair. OnChoosePathBtnClick fills the path edit from a
 * folder browser that BrowseFolderCallback preselects. OnChoosePathOKBtnClick checks free space,
 * saves the folder and then chooses between download, update and start.
 */
#include "CGameLauncherWnd.h"

#include "CMultiDownloader.h"
#include "FolderPicker.h"
#include "GameData.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "PathText.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "UnpackMarker.h"
#include "dialogs/CSettingWnd.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "system/ProcessUtil.h"

using namespace DuiLib;

namespace {

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::OnSettingBtn()
{
    LOG_INFO_W(L"展示设置弹框,允许更新状态：" + std::to_wstring(m_isIdle));
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    const std::wstring gameExe = runtime->m_gameSavePath + Utf8ToWString(m_gameInfo.game_exe);
    // gameExe is empty only when both the save path and the exe name are, so the process lookup is
    // skipped only then.
    const bool gameRunning = !gameExe.empty() && FindProcessIdByPath(gameExe) != 0;

    bool confirmed = false, checkVersion = false, repair = false, restart = false;
    {
        CSettingWnd dialog;
        // The third argument is true only when the launcher is idle and the game is not running.
        dialog.SetData(m_launcherVersion, Utf8ToWString(m_gameInfo.game_version), m_isIdle != 0 && !gameRunning, L"",
                       L"", m_startTimeMs);
        const std::wstring caption = CResourceRegistry::GetInstance()->GetText(L"SETTING");
        if (dialog.Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) != nullptr) {
            // A close of the main window meanwhile closes the dialog first; the end of the
            // loop then brings that close back (m_closeRequested).
            RunModalChild(dialog, &m_settingWndHandle, nullptr, 1);
            // The results are read while the dialog still exists; the enclosing block destroys it
            // before anything below acts on them.
            confirmed = dialog.NeedHandleConfig();
            checkVersion = dialog.m_checkVersionRequested;
            repair = dialog.m_repairRequested;
            restart = dialog.m_restartRequested;
        }
    }
    // ShowLauncherUpdateWnd sets m_canCloseNow to false when it closes this dialog; clearing the
    // handle stops it from posting to a window that is gone.
    m_canCloseNow = true;
    m_settingWndHandle = nullptr;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);

    if (m_btnFeatureDown != nullptr && m_btnFeatureDown->IsVisible() && runtime->m_gameVersion.empty())
        ::PostMessageW(m_hWnd, WM_RESERVE_STATE, 0, 0);
    LOG_INFO_W(L"设置弹框已经关闭");

    // A restart outranks every other request: it sets m_restartOnExit, posts WM_CLOSE with wParam
    // 1 and skips the settings, check and repair.
    if (restart) {
        m_restartOnExit = true;
        ::PostMessageW(m_hWnd, WM_CLOSE, 1, 0);
        return;
    }
    // The close that waited for the dialog has been posted again by RunModalChild.
    if (m_closeRequested) return;
    // The settings are applied at once, before the check or repair message is handled.
    if (confirmed) HandleSettingConfig();
    // A version check and a repair are never both posted; the check wins.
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
        const long long limitKB = ParseSpeedLimitKB(runtime->m_speedLimit);
        m_downloader.SetSpeedLimit(limitKB);
        // The repair downloader gets the value times 1024: a limit parsed as 512 becomes 524288.
        if (m_repairDownloader) m_repairDownloader->SetSpeedLimit(limitKB * 1024);
    }
    // Only the exact text "true" turns auto start on; any other text, including an empty one,
    // turns it off.
    if (runtime->m_autoStart == L"true") {
        LOG_INFO_W(L"处理设置开机启动");
        CSettingWnd::SetAutoRun(true);
    } else {
        LOG_INFO_W(L"处理删除开机启动");
        CSettingWnd::SetAutoRun(false);
    }
}

void CGameLauncherWnd::OnChoosePathBtnClick()
{
    if (m_gamePathEdit == nullptr) return;
    const std::wstring current = GetPathText(m_gamePathEdit);
    const std::wstring candidate = BrowseForFolder(m_hWnd, Text(L"SELECT_INSTALL_PATH"), current,
                                                   FormatWString(L"%s Game", kGameCode), &BrowseFolderCallback);
    if (candidate.empty()) return; // cancelled, or no file-system folder
    SetPathText(m_gamePathEdit, candidate);
    LOG_INFO_W(L"选择游戏安装路径：" + candidate);
}

int CGameLauncherWnd::BrowseFolderCallback(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    // With wParam TRUE, BFFM_SETSELECTIONW reads lpData as a path string, so the browser opens on
    // the path it was given.
    if (uMsg == BFFM_INITIALIZED) ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, lpData);
    return 0;
}

void CGameLauncherWnd::OnChoosePathOKBtnClick()
{
    const std::wstring candidate = GetPathText(m_gamePathEdit);
    if (candidate.empty()) return;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();

    LOG_INFO_W(L"安装所需空间：" + Utf8ToWString(m_gameInfo.package_uncompress_size));
    // With no uncompressed size in the game data, no space check runs.
    if (!m_gameInfo.package_uncompress_size.empty()) {
        // A drive whose free space cannot be asked is not refused here: the folder's
        // creation or the download then fails with its own message.
        const UnpackSpace space = CheckUnpackSpace(candidate, ParsePackageSize(m_gameInfo.package_uncompress_size));
        if (!space.enough) {
            const std::wstring message =
                FillLanguageText(Text(L"TIP_OUT_DISKSPACE"), {FormatWString(L"%0.1lf", space.neededMb)});
            LOG_INFO_W(message);
            ShowErrorMsg(Text(L"HINT_INSTALL"), message, false, false, false);
            return;
        }
    }

    // The folder is created, saved to the runtime and written to the registry before any version
    // is read from it.
    CreateDirectoryTree(candidate);
    runtime->m_gameSavePath = candidate;
    WriteInstallRegistry(candidate);

    // A game already in the chosen folder names its version in its version file.
    const std::wstring versionFile = CGameCilentRuntime::GameVersionFilePath(candidate);
    if (IsFileExist(versionFile.c_str())) runtime->ReadGameVersionFile(runtime->m_gameVersion, versionFile);
    // Unless an unpack into it began and never completed.
    ApplyUnfinishedUnpack(candidate, runtime->m_gameVersion);
    // The config is saved after ApplyUnfinishedUnpack, so the stored version already reflects an
    // unpack that never completed.
    runtime->SaveConfig();

    ShowVersionLine();
    if (m_choosePathHL != nullptr) m_choosePathHL->SetVisible(false);

    const std::wstring& installed = runtime->m_gameVersion;
    // No version gives a full download, a different version shows the update button, and an equal
    // version leads to the executable check below.
    if (installed.empty()) {
        StartDownloadGame(0);
        return;
    }
    if (installed != Utf8ToWString(m_gameInfo.game_version)) {
        ShowStateButton(m_btnUpdateGame);
        return;
    }
    // The version matches: play when the executable is there too. Without it a new check
    // runs, whose install decision offers the full package again.
    std::wstring exePath;
    if (!BuildGameExePath(candidate, m_gameInfo.game_exe, exePath) || !IsFileExist(exePath.c_str())) {
        LOG_INFO_W(L"the chosen folder names the game's version but has no executable: " + exePath);
        ::PostMessageW(m_hWnd, WM_INIT_GAME_CONFIG, 0, 0);
        return;
    }
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    ShowStateButton(m_btnStartGame);
    // Idle lets OnSettingBtn enable the dialog's update state again.
    m_isIdle = 1;
}

void CGameLauncherWnd::ShowVersionLine()
{
    if (m_labStep == nullptr) return;
    const std::wstring& version = CGameCilentRuntime::GetInstance()->m_gameVersion;
    // With no installed version, the localized NO_VERSION text stands in the first slot of the
    // line.
    const std::wstring installed = version.empty() ? Text(L"NO_VERSION") : version;
    const std::wstring latest = Utf8ToWString(m_gameInfo.game_version);
    m_labStep->SetText(FillLanguageText(Text(L"LUANCHER_UPDATE_VERSION"), {installed, latest}).c_str());
    m_labStep->SetVisible(true);
}
