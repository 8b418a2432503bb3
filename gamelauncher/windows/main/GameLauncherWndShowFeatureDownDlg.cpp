#include "CGameLauncherWnd.h"

#include "CFeatureDownDlg.h"
#include "resource/CResourceRegistry.h"

// The reservation dialog over the dimmed window. A close of the main window while it is
// open closes it first (RunModalChild), which leaves its result -1.
int CGameLauncherWnd::ShowFeatureDownDlg()
{
    CFeatureDownDlg dialog;
    const std::wstring title = CResourceRegistry::GetInstance()->GetText(L"AUTO_DOWN_TIP_TITLE");
    if (dialog.Create(m_hWnd, title.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) return -1;
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(true);
    RunModalChild(dialog, nullptr, nullptr);
    if (m_pluginWnd != nullptr) m_pluginWnd->SetVisible(false);
    return dialog.m_result;
}
