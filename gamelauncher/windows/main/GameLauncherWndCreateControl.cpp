#include "CGameLauncherWnd.h"

#include "announcement/CAnnWnd.h"
#include "toolbar/CToolbarWnd.h"

#include <cwchar>

using namespace DuiLib;

CControlUI* CGameLauncherWnd::CreateControl(LPCTSTR pstrClass)
{
    if (std::wcscmp(pstrClass, L"AnnLayout") == 0) {
        CAnnWnd* panel = new CAnnWnd(this);
        // The window has one panel, the first one made.
        if (m_annWnd == nullptr) m_annWnd = panel;
        // Attached while the layout is built, before the window's own notifier.
        m_panelHook.Attach(
            &m_pm, WM_MOUSEWHEEL, [this](TNotifyUI& msg) { HandNotifyOnToPanels(msg); },
            [this](UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
                return m_annWnd != nullptr ? m_annWnd->HandleCustomMessage(uMsg, wParam, lParam, bHandled) : 0;
            });
        return panel;
    }
    if (std::wcscmp(pstrClass, L"ToolbarLayout") == 0) {
        CToolbarWnd* toolbar = new CToolbarWnd(this);
        if (m_toolbarWnd == nullptr) m_toolbarWnd = toolbar;
        return toolbar;
    }
    return nullptr;
}
