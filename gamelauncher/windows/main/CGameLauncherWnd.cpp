#include "CGameLauncherWnd.h"

#include "CProgramSettings.h"
#include "InstallState.h"
#include "PackageDownload.h"
#include "PackageVerify.h"
#include "LauncherConstants.h"
#include "StringUtil.h"
#include "runtime/CGameCilentRuntime.h"
#include "LauncherNotifyMaps.h"

using namespace DuiLib;

namespace {

// Made by the UI thread before any worker exists, so it needs no lock.
CGameLauncherWnd* g_instance = nullptr;

// The service host goes in three times: a version check makes at most three attempts.
const int kServiceHostAttempts = 3;

// Deletes what a message that carries an owned object holds: the handler would have.
void FreeOwnedObject(const MSG& msg)
{
    switch (msg.message) {
    case WM_REPAIR_SIZE_TEXT:
        delete reinterpret_cast<std::wstring*>(msg.wParam);
        break;
    case WM_VERSION_CHECK_DONE:
        delete reinterpret_cast<VersionCheckResult*>(msg.wParam);
        break;
    case WM_GAME_DATA_DONE:
        delete reinterpret_cast<GameDataResult*>(msg.wParam);
        break;
    case WM_LOCAL_HASH_DONE:
        delete reinterpret_cast<LocalHashResult*>(msg.wParam);
        break;
    case WM_PACKAGE_DOWNLOAD_DONE:
        delete reinterpret_cast<PackageDownloadResult*>(msg.wParam);
        break;
    case WM_PACKAGE_HASH_DONE:
        delete reinterpret_cast<PackageHashResult*>(msg.wParam);
        break;
    default:
        break;
    }
}

// Takes the messages that carry owned objects out of the queue of the window that is
// gone and frees their objects; no post reaches a destroyed window, so none follows.
void FreeQueuedObjects(HWND hWnd)
{
    const std::pair<UINT, UINT> ranges[] = {{WM_REPAIR_SIZE_TEXT, WM_REPAIR_SIZE_TEXT},
                                            {WM_VERSION_CHECK_DONE, WM_PACKAGE_HASH_DONE}};
    for (const auto& range : ranges) {
        MSG msg;
        while (::PeekMessageW(&msg, hWnd, range.first, range.second, PM_REMOVE)) FreeOwnedObject(msg);
    }
}

} // namespace

LAUNCHER_CLICK_MESSAGE_MAP(CGameLauncherWnd)

CGameLauncherWnd* CGameLauncherWnd::GetInstance()
{
    if (g_instance == nullptr) g_instance = new CGameLauncherWnd();
    return g_instance;
}

void CGameLauncherWnd::DeleteInstance()
{
    CGameLauncherWnd* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

CGameLauncherWnd::CGameLauncherWnd() : m_trayIcon(WM_TRAY_NOTIFY), m_launcherVersion(kLauncherVersion)
{
    const std::wstring host = Utf8ToWString(GetServiceHost());
    m_apiHosts.assign(kServiceHostAttempts, host);
}

CGameLauncherWnd::~CGameLauncherWnd()
{
    m_downloadPaused = 1;
    m_downloader.Abort();
    LeaveDesktop();
    if (m_taskbarList != nullptr) m_taskbarList->Release();
    m_taskbarList = nullptr;
}

void CGameLauncherWnd::LeaveDesktop()
{
    if (m_desktopLeft) return;
    m_desktopLeft = true;
    CGameCilentRuntime::GetInstance()->SaveConfig();
    CMenuWnd::DestroyMenu();
    if (m_hWnd != nullptr) RemovePropW(m_hWnd, kMainWindowClass);
    m_trayIcon.DeleteTrayIcon();
}

LPCTSTR CGameLauncherWnd::GetWindowClassName() const
{
    return kMainWindowClass;
}

CDuiString CGameLauncherWnd::GetSkinFile()
{
    return L"XML_LAUNCHER";
}

LRESULT CGameLauncherWnd::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Neither Enter nor Escape closes the main window.
    return 0;
}

void CGameLauncherWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    FreeQueuedObjects(hWnd);
    PostQuitMessage(0);
}

void CGameLauncherWnd::Notify(TNotifyUI& msg)
{
    WindowImplBase::Notify(msg);
}

LRESULT CGameLauncherWnd::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}
