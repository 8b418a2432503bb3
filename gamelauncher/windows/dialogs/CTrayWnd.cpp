/*
 * Runs the tray icon's pop-up menu as a window that closes on a click elsewhere or on Escape; a
 * click on open or exit posts that command to the main window before closing.
 */
#include "CTrayWnd.h"

#include "LauncherNotifyMaps.h"
#include "LifecycleMessages.h"

using namespace DuiLib;

LAUNCHER_CLICK_MESSAGE_MAP(CTrayWnd)

CTrayWnd::CTrayWnd(HWND mainWindow) : m_mainWindow(mainWindow) {}

LPCTSTR CTrayWnd::GetWindowClassName() const
{
    return L"CTrayWnd";
}

CDuiString CTrayWnd::GetSkinFile()
{
    return L"XML_TRAY_WND";
}

LRESULT CTrayWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_KILLFOCUS:
        // A click anywhere else takes the focus: the menu goes without a command.
        Close(1);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            Close(1);
            // Escape is consumed here and never reaches the base class.
            return 0;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        return 0;
    default:
        break;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CTrayWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    // The object is freed here, so nothing may touch a member after the base's clean-up.
    delete this;
}

void CTrayWnd::InitWindow()
{
    m_menuOpen = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"menu_open"));
    m_menuExit = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"menu_exit"));
}

void CTrayWnd::OnClick(TNotifyUI& msg)
{
    if (msg.pSender == nullptr) return;
    if (msg.pSender == m_menuExit) {
        m_command = 1;
        ::PostMessageW(m_mainWindow, WM_TRAY_MENU_COMMAND, 1, 0);
        Close(2);
    } else if (msg.pSender == m_menuOpen) {
        m_command = 2;
        ::PostMessageW(m_mainWindow, WM_TRAY_MENU_COMMAND, 2, 0);
        Close(1);
    }
}
