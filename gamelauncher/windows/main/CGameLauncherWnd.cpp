#include "CGameLauncherWnd.h"

#include "CMultiDownloader.h"
#include "CNetTryHelp.h"
#include "CProgramSettings.h"
#include "InstallState.h"
#include "LauncherConstants.h"
#include "LauncherNotifyMaps.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "PackageVerify.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>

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

// Whether owner owns hwnd, directly or through other windows.
bool IsOwnedBy(HWND hwnd, HWND owner)
{
    for (HWND up = GetWindowOwner(hwnd); up != nullptr; up = GetWindowOwner(up)) {
        if (up == owner) return true;
    }
    return false;
}

void AddOnce(std::vector<HWND>& list, HWND hwnd)
{
    if (hwnd != nullptr && std::find(list.begin(), list.end(), hwnd) == list.end()) list.push_back(hwnd);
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

LRESULT CGameLauncherWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CLOSE:
        return OnCloseRequest(uMsg, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        return 0; // the caption's double click would maximise the fixed-size window
    case WM_TIMER:
        if (wParam == kCloseRetryTimer) {
            OnCloseRetryTimer();
            return 0;
        }
        break;
    default:
        break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CGameLauncherWnd::StopWorkers()
{
    CNetTryHelp::GetInstance()->m_stop = true;
    m_checkStop = true;
    // Whatever still waits on a server ends now, flag or none.
    StopRunningTransfers();
    m_downloadPaused = 1;
    m_md5.SetStop(true);
    m_hashStop = true;
    if (m_repairDownloader) {
        // Stop also ends a paused job, so its pause need not be lifted first.
        m_repairDownloader->Stop();
        if (m_repairDownloader->queue) {
            m_repairDownloader->queue->Stop();
            m_repairDownloader->queue.reset();
        }
    }
    WaitForUnpackWorker();
}

void CGameLauncherWnd::WaitForUnpackWorker()
{
    if (m_unpackThread == nullptr) return;
    m_unpackCancel = 1;
    // The unpack callback sees the cancel at its next progress report. A worker that
    // does not must not freeze the window for ever; after the first overdue wait the
    // next close requests only look.
    const DWORD waitMs = m_unpackStopOverdue ? 0 : m_unpackStopWaitMs;
    const DWORD wait = WaitForSingleObject(m_unpackThread, waitMs);
    if (wait == WAIT_OBJECT_0) {
        CloseHandle(m_unpackThread);
        m_unpackThread = nullptr;
        return;
    }
    if (!m_unpackStopOverdue) {
        LOG_ERROR(FormatString("the unpack worker did not stop within %u ms of its cancel (wait result %u); the "
                               "close goes on, shutdown waits for it",
                               m_unpackStopWaitMs, wait));
    }
    m_unpackStopOverdue = true;
}

std::vector<HWND> CGameLauncherWnd::OpenModalChildren() const
{
    // Innermost first, so that a nested loop is asked to close before the one under it.
    std::vector<HWND> open;
    const std::vector<HWND>& running = CWindowWnd::GetModalWindows();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        // Loops that did not come through RunModalChild take part as well.
        if (m_hWnd != nullptr && IsOwnedBy(*it, m_hWnd)) AddOnce(open, *it);
    }
    for (auto it = m_modalChildren.rbegin(); it != m_modalChildren.rend(); ++it) AddOnce(open, *it);
    return open;
}

LRESULT CGameLauncherWnd::OnCloseRequest(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    StopWorkers();
    m_closeRequested = true;

    std::vector<HWND> children = OpenModalChildren();
    for (HWND handle : {m_settingWndHandle, m_launcherUpdateWndHandle, m_errorWndHandle}) {
        if (handle != nullptr && IsWindow(handle)) AddOnce(children, handle);
    }
    // The window stays while any modal loop over it runs: destroying it would pull it
    // from under that loop. Each child is asked to close, and the end of the last one
    // brings the close back here.
    m_canCloseNow = children.empty();
    for (HWND hwnd : children) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    if (!m_canCloseNow) {
        SetTimer(m_hWnd, kCloseRetryTimer, kCloseRetryMs, nullptr);
        return 0;
    }
    KillTimer(m_hWnd, kCloseRetryTimer);
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CGameLauncherWnd::OnCloseRetryTimer()
{
    if (!m_closeRequested) {
        KillTimer(m_hWnd, kCloseRetryTimer);
        return;
    }
    for (HWND handle : {m_settingWndHandle, m_launcherUpdateWndHandle, m_errorWndHandle}) {
        if (handle != nullptr && IsWindow(handle)) return;
    }
    if (!OpenModalChildren().empty()) return;
    KillTimer(m_hWnd, kCloseRetryTimer);
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

UINT CGameLauncherWnd::RunModalChild(CWindowWnd& child, HWND* handleField, bool* closing, WPARAM closeWParam)
{
    const HWND hwnd = child.GetHWND();
    if (handleField != nullptr) *handleField = hwnd;
    m_modalChildren.push_back(hwnd);
    const UINT result = child.ShowModal();
    auto entry = std::find(m_modalChildren.begin(), m_modalChildren.end(), hwnd);
    if (entry != m_modalChildren.end()) m_modalChildren.erase(entry);
    if (handleField != nullptr && *handleField == hwnd) *handleField = nullptr;
    m_canCloseNow = true;
    if (closing != nullptr) *closing = m_closeRequested;
    if (m_closeRequested && IsWindow(m_hWnd)) ::PostMessageW(m_hWnd, WM_CLOSE, closeWParam, 0);
    return result;
}
