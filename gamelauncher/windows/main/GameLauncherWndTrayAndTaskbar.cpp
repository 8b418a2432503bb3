#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "StringUtil.h"
#include "dialogs/CTrayWnd.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

// The tray menu at the cursor, its lower-left corner at point, kept on the screen. The
// menu deletes itself when it closes.
void CGameLauncherWnd::ShowTrayMenu(POINT point)
{
    CTrayWnd* menu = new CTrayWnd(m_hWnd);
    if (menu->Create(m_hWnd, L"托盘菜单", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) ==
        nullptr) {
        delete menu; // no window, so no final message
        return;
    }
    menu->ShowWindow(true, true);
    ::SetForegroundWindow(menu->GetHWND());
    // A tray at the screen's right edge (or top) would put the menu partly off the screen:
    // it then moves left (or below the cursor) as far as needed.
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    int left = point.x;
    if (screenWidth > CTrayWnd::kWidth && left > screenWidth - CTrayWnd::kWidth) left = screenWidth - CTrayWnd::kWidth;
    int top = point.y - CTrayWnd::kHeight;
    if (top < 0) top = point.y;
    ::MoveWindow(menu->GetHWND(), left, top, CTrayWnd::kWidth, CTrayWnd::kHeight, FALSE);
    ::SetWindowPos(menu->GetHWND(), HWND_TOPMOST, left, top, CTrayWnd::kWidth, CTrayWnd::kHeight, SWP_SHOWWINDOW);
}

// The window goes to the notification area: hidden, with its icon there. On a desktop
// without a system tray nothing shows the icon; the window then comes back only by a
// second start of the launcher, which the log says once.
void CGameLauncherWnd::HideToTray()
{
    ::ShowWindow(m_hWnd, SW_HIDE);
    m_trayIcon.CreateTrayIcon(m_hWnd, kLauncherIconId, kGameTitle, WM_TRAY_NOTIFY);
    if (m_trayIcon.IsInTray() || m_noTrayLogged) return;
    m_noTrayLogged = true;
    LOG_INFO("no system tray runs on this desktop: the launcher is hidden without an icon; starting it again brings "
             "its window back");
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

void CGameLauncherWnd::SetTaskbarProgressState(int state)
{
    if (m_taskbarList == nullptr) return;
    if (!OnUiThread()) {
        ::PostMessageW(m_hWnd, WM_REQUEST_TASKBAR_STATE, static_cast<WPARAM>(state), 0);
        return;
    }
    m_taskbarList->SetProgressState(m_hWnd, static_cast<TBPFLAG>(state));
}

void CGameLauncherWnd::SetTaskbarProgressValue(int value)
{
    if (m_taskbarList == nullptr) return;
    if (!OnUiThread()) {
        ::PostMessageW(m_hWnd, WM_REQUEST_TASKBAR_VALUE, static_cast<WPARAM>(value), 0);
        return;
    }
    m_taskbarList->SetProgressValue(m_hWnd, static_cast<ULONGLONG>(value), 100);
}
