#include "CGameLauncherWnd.h"

#include "CNetTryHelp.h"
#include "Logger.h"
#include "StringUtil.h"
#include "CMultiDownloader.h"
#include "http/CurlTransport.h"

#include <algorithm>

using namespace DuiLib;

namespace {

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
