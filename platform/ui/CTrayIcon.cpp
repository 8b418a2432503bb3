/*
 * Wraps one notification-area icon per object, always with id 1 on the receiving window, through
 * Shell_NotifyIconW. m_bVisible records a successful add and gates each later modify, delete and
 * query; the destructor deletes the icon.
 */
#include "CTrayIcon.h"

#include "CPaintManagerUI.h"
#include "ShellUi.h"

#include <cwchar>

namespace DuiLib {

namespace {

const UINT kTrayId = 1;

void CopyTip(NOTIFYICONDATAW& data, LPCTSTR tip)
{
    if (tip == nullptr) return;
    // At most the buffer's length less one is copied; data starts zeroed, so the last character
    // stays a terminator even for a longer tip.
    wcsncpy(data.szTip, tip, sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    data.uFlags |= NIF_TIP;
}

} // namespace

CTrayIcon::CTrayIcon(UINT uMessage) : m_uMessage(uMessage) {}

CTrayIcon::~CTrayIcon()
{
    DeleteTrayIcon();
}

void CTrayIcon::CreateTrayIcon(HWND hRecvWnd, UINT uIconIDResource, LPCTSTR lpszToolTipText, UINT uMessage)
{
    if (m_bVisible || hRecvWnd == nullptr) return;
    if (uMessage != 0) m_uMessage = uMessage;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hRecvWnd;
    data.uID = kTrayId;
    data.uFlags = NIF_ICON | NIF_MESSAGE;
    data.uCallbackMessage = m_uMessage;
    data.hIcon = LoadIconW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(uIconIDResource));
    CopyTip(data, lpszToolTipText);
    // On failure nothing is recorded, so a later call can try again.
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return;
    m_hWnd = hRecvWnd;
    m_uIconId = uIconIDResource;
    m_bVisible = true;
}

void CTrayIcon::DeleteTrayIcon()
{
    if (!m_bVisible) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_hWnd;
    data.uID = kTrayId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    // Cleared whether or not the shell removed the icon.
    m_bVisible = false;
}

bool CTrayIcon::SetTooltipText(LPCTSTR lpszToolTipText)
{
    if (!m_bVisible) return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = m_hWnd;
    data.uID = kTrayId;
    CopyTip(data, lpszToolTipText);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool CTrayIcon::IsVisible() const
{
    return m_bVisible;
}

bool CTrayIcon::IsInTray() const
{
    return m_bVisible && UiTrayIconHasHost(m_hWnd, kTrayId);
}

UINT CTrayIcon::GetCallbackMessage() const
{
    return m_uMessage;
}

} // namespace DuiLib
