#include "CGameLauncherWnd.h"

#include "announcement/CAnnWnd.h"
#include "toolbar/CToolbarWnd.h"

using namespace DuiLib;

// The wheel reaches the panel through the window's message filter instead (m_panelHook):
// this window answers every message "not handled", and only a filter can keep the kit
// from scrolling what the panel used the wheel for.
void CGameLauncherWnd::HandOnToPanels(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == WM_MOUSEWHEEL) return;
    if (m_annWnd != nullptr) {
        if (uMsg == WM_MOUSEMOVE) m_annWnd->OnOwnerMouseMove(uMsg, wParam, lParam, bHandled);
        m_annWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
    if (m_toolbarWnd != nullptr) {
        if (uMsg == WM_MOUSEMOVE) m_toolbarWnd->OnOwnerMouseMove(uMsg, wParam, lParam, bHandled);
        m_toolbarWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

void CGameLauncherWnd::HandNotifyOnToPanels(TNotifyUI& msg)
{
    if (m_annWnd != nullptr) m_annWnd->Notify(msg);
    if (m_toolbarWnd != nullptr) m_toolbarWnd->Notify(msg);
}
