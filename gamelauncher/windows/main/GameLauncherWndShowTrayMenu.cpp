#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "dialogs/CTrayWnd.h"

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
