/*
 * Creates and runs the launcher's message box. SetMsgInfo stores the texts and modes, and
 * InitWindow applies them once the layout has loaded. It finds the four controls, shows Cancel in
 * retry or restart mode and relabels OK to match. OnClick closes the box with 1 or 2 and records
 * which mode OK confirmed. ShowMsgBox sets the button texts after creation, so they replace the
 * labels InitWindow gave.
 */
#include "CErrorMsgWnd.h"

#include "LauncherNotifyMaps.h"
#include "resource/CResourceRegistry.h"

#include <utility>

using namespace DuiLib;

namespace {

// Close codes that the modal loop returns.
const UINT kResultOk = 1;
const UINT kResultCancel = 2;

} // namespace

LAUNCHER_CLICK_MESSAGE_MAP(CErrorMsgWnd)

void CErrorMsgWnd::SetMsgInfo(std::wstring title, std::wstring message, bool retryMode, bool restartMode)
{
    m_title = std::move(title);
    m_message = std::move(message);
    m_retryMode = retryMode;
    m_restartMode = restartMode;
}

std::unique_ptr<CErrorMsgWnd> CErrorMsgWnd::ShowMsgBox(CWindowWnd* parent, const std::wstring& title,
                                                       const std::wstring& message, const std::wstring& okText,
                                                       const std::wstring& cancelText, int inset)
{
    if (parent == nullptr) return nullptr;
    auto box = std::make_unique<CErrorMsgWnd>();
    box->m_inset = inset;
    // Always a retry box, so Cancel is visible.
    box->SetMsgInfo(title, message, true, false);
    const std::wstring caption = CResourceRegistry::GetInstance()->GetText(L"DLG_ERROR_POP");
    // If creation fails, the unique_ptr destroys the box and null is returned.
    if (box->Create(parent->GetHWND(), caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr)
        return nullptr;
    // The caller's texts replace the retry box's Retry and Cancel.
    if (box->m_btnOk != nullptr) box->m_btnOk->SetText(okText.c_str());
    if (box->m_btnCancel != nullptr) box->m_btnCancel->SetText(cancelText.c_str());
    return box;
}

LPCTSTR CErrorMsgWnd::GetWindowClassName() const
{
    return L"CErrorMsgWnd";
}

CDuiString CErrorMsgWnd::GetSkinFile()
{
    // Any non-zero inset picks the inset layout.
    return m_inset != 0 ? L"XML_MSG_BOX_INSET" : L"XML_MSG_BOX";
}

LRESULT CErrorMsgWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Swallowing the caption double click keeps the overlapped window from maximizing.
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

CControlUI* CErrorMsgWnd::CreateControl(LPCTSTR pstrClass)
{
    // Returning null means these layouts can build only the kit's own classes.
    return nullptr;
}

LRESULT CErrorMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // Timer messages are left to the base handling.
    if (uMsg == WM_TIMER) bHandled = FALSE;
    return 0;
}

void CErrorMsgWnd::InitWindow()
{
    m_btnCancel = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnCancel"));
    m_btnOk = dynamic_cast<CButtonUI*>(m_pm.FindControl(L"btnOk"));
    m_lbTitle = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"lbTitle"));
    m_lbMsg = dynamic_cast<CLabelUI*>(m_pm.FindControl(L"lbMsg"));
    if (m_lbTitle != nullptr) m_lbTitle->SetText(m_title.c_str());
    if (m_lbMsg != nullptr) m_lbMsg->SetText(m_message.c_str());
    if (m_btnCancel != nullptr) m_btnCancel->SetVisible(m_retryMode);
    if (m_retryMode) {
        if (m_btnCancel != nullptr) m_btnCancel->SetText(L"CANCEL");
        if (m_btnOk != nullptr) m_btnOk->SetText(L"RETRY");
    }
    // Restart mode is applied after retry mode, so with both set OK reads RESTART_NOW and Cancel
    // stays visible.
    if (m_restartMode) {
        if (m_btnCancel != nullptr) m_btnCancel->SetVisible(true);
        if (m_btnOk != nullptr) m_btnOk->SetText(L"RESTART_NOW");
    }
    CenterWindow();
}

void CErrorMsgWnd::OnClick(TNotifyUI& msg)
{
    if (msg.pSender == nullptr) return;
    if (msg.pSender == m_btnCancel) {
        m_result = static_cast<int>(kResultCancel);
        Close(kResultCancel);
    } else if (msg.pSender == m_btnOk) {
        // m_result repeats the close code for callers that read the box after it closes.
        if (m_retryMode) m_retryChosen = true;
        if (m_restartMode) m_restartChosen = true;
        m_result = static_cast<int>(kResultOk);
        Close(kResultOk);
    }
}
