#include "CGameLauncherWnd.h"

#include "dialogs/CTrayWnd.h"

// The tray menu at the cursor, its lower-left corner at point. The menu deletes itself
// when it closes.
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
    const int top = point.y - CTrayWnd::kHeight;
    ::MoveWindow(menu->GetHWND(), point.x, top, CTrayWnd::kWidth, CTrayWnd::kHeight, FALSE);
    ::SetWindowPos(menu->GetHWND(), HWND_TOPMOST, point.x, top, CTrayWnd::kWidth, CTrayWnd::kHeight, SWP_SHOWWINDOW);
}
