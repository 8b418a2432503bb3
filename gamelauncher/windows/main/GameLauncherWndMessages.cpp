#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "StringUtil.h"

using namespace DuiLib;

LRESULT CGameLauncherWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    if (uMsg == WM_TRAY_NOTIFY) {
        OnTrayNotify(lParam);
        return 0;
    }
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
        if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(true);
        break;
    case WM_PLAY_BUTTON_ENABLE:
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
    bHandled = FALSE;
    return 0;
}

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

void CGameLauncherWnd::OnTrayNotify(LPARAM mouseMessage)
{
    if (mouseMessage == WM_LBUTTONUP) {
        ::ShowWindow(m_hWnd, SW_SHOW);
        if (::IsIconic(m_hWnd)) ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ::SetForegroundWindow(m_hWnd);
    } else if (mouseMessage == WM_RBUTTONUP) {
        POINT point = {};
        ::GetCursorPos(&point);
        ShowTrayMenu(point);
    }
}

void CGameLauncherWnd::OnTrayMenuCommand(WPARAM command)
{
    if (command == 1) {
        LOG_INFO_W(L"点击托盘退出按钮");
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else if (command == 2) {
        LOG_INFO_W(L"点击托盘显示主窗口按钮");
        ::ShowWindow(m_hWnd, SW_SHOW);
        if (::IsIconic(m_hWnd)) {
            ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            ::SetForegroundWindow(m_hWnd);
        }
    }
}

void CGameLauncherWnd::OnVersionCheckUi(WPARAM state)
{
    if (state == kVersionCheckUiCannotDownload) {
        if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(false);
        ShowStateButton(m_btnCannotDown);
    } else if (state == kVersionCheckUiChecking) {
        ShowStateButton(m_btnStartGame);
        if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
        if (m_labelCompareMd5 != nullptr) {
            m_labelCompareMd5->SetText(m_checkingText.c_str());
            m_labelCompareMd5->SetVisible(true);
        }
    }
}
