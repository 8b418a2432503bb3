/*
 * Shows the game update prompt as a window owned by the caller's window. InitWindow resets the tab
 * layout to its first page and maps each button it finds to an action, and OnClick runs the action
 * of the clicked button. Both actions post an event to the main window and close with 1.
 * Confirming also clears the idle flag and starts the game download, but only when the owner is
 * the launcher's main window.
 */
#include "CGameUpdatePopDlg.h"

#include "LauncherEvents.h"
#include "LauncherNotifyMaps.h"
#include "Logger.h"
#include "main/CGameLauncherWnd.h"
#include "resource/CResourceRegistry.h"

#include <json/value.h>

using namespace DuiLib;

LAUNCHER_CLICK_MESSAGE_MAP(CGameUpdatePopDlg)

std::unique_ptr<CGameUpdatePopDlg> CGameUpdatePopDlg::Show(CWindowWnd* owner)
{
    // A null owner yields no dialog.
    if (owner == nullptr) return nullptr;
    auto dialog = std::make_unique<CGameUpdatePopDlg>();
    dialog->m_owner = owner;
    const std::wstring title = CResourceRegistry::GetInstance()->GetText(L"HINT");
    if (dialog->Create(owner->GetHWND(), title.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr)
        return nullptr;
    return dialog;
}

LPCTSTR CGameUpdatePopDlg::GetWindowClassName() const
{
    return L"CGameUpdatePopDlg";
}

CDuiString CGameUpdatePopDlg::GetSkinFile()
{
    return L"XML_GAME_UPDATE_POP_DLG";
}

LRESULT CGameUpdatePopDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CGameUpdatePopDlg::InitWindow()
{
    LOG_INFO("初始化下载器更新界面");
    m_btnCancel = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnCancel"));
    m_btnUpdate = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnUpdate"));
    if (auto* pages = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"tabdlg"))) pages->SelectItem(0, false);
    // Handlers from an earlier InitWindow are dropped, so no stale button pointer stays mapped.
    m_handlers.clear();
    if (m_btnCancel != nullptr) m_handlers[m_btnCancel] = [this] { OnCancleBtn(); };
    if (m_btnUpdate != nullptr) m_handlers[m_btnUpdate] = [this] { OnOkBtn(); };
    CenterWindow();
}

void CGameUpdatePopDlg::OnClick(TNotifyUI& msg)
{
    auto handler = m_handlers.find(msg.pSender);
    if (handler != m_handlers.end()) handler->second();
}

void CGameUpdatePopDlg::OnCancleBtn()
{
    LOG_INFO("退出更新弹窗");
    PostMainEvent(true, L"launcher_mainInterface.game_update_dlg.cancel", CompactJson(Json::Value()));
    Close(1);
}

void CGameUpdatePopDlg::OnOkBtn()
{
    LOG_INFO("更新弹窗确认更新");
    PostMainEvent(true, L"launcher_mainInterface.game_update_dlg.click", CompactJson(Json::Value()));
    // Any other kind of owner only gets the event and the close.
    if (auto* main = dynamic_cast<CGameLauncherWnd*>(m_owner)) {
        main->m_isIdle = 0;
        main->StartDownloadGame(1);
    }
    Close(1);
}
