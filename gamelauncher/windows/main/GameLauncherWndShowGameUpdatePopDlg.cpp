#include "CGameLauncherWnd.h"

#include "dialogs/CGameUpdatePopDlg.h"

#include <memory>

// The update prompt over the dimmed window. A close of the main window while it is open
// closes it first (RunModalChild).
bool CGameLauncherWnd::ShowGameUpdatePopDlg()
{
    std::unique_ptr<CGameUpdatePopDlg> dialog = CGameUpdatePopDlg::Show(this);
    if (!dialog) return false;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
    RunModalChild(*dialog, nullptr, nullptr);
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
    return true;
}
