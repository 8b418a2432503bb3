/*
 * Keeps a combo's items as ordinary children but shows only the selected item's text. The items
 * get empty rectangles, and hit tests stop at the combo. A press on the desktop opens
 * CComboDropWnd, whose choice comes back through SelectItem.
 */
#include "CComboUI.h"

#include "CComboDropWnd.h"
#include "CPaintManagerUI.h"
#include "UiPresenter.h"

namespace DuiLib {

LPCTSTR CComboUI::GetClass() const
{
    return L"ComboUI";
}

LPVOID CComboUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    if (SameName(pstrName, L"Combo")) return this;
    return CListOwnerBase<CContainerUI>::GetInterface(pstrName);
}

void CComboUI::OnSelectionMoved(CControlUI*, bool bTakeFocus)
{
    // Called when the selection moves; the repaint shows the new item's text.
    if (bTakeFocus) SetFocus();
    Invalidate();
}

CDuiString CComboUI::GetText() const
{
    // An index out of range, such as -1, makes GetItemAt return null and the text empty.
    CControlUI* item = GetItemAt(m_iCurSel);
    return item != nullptr ? item->GetText() : CDuiString();
}

SIZE CComboUI::GetDropBoxSize() const
{
    return m_szDropBox;
}

void CComboUI::SetDropBoxSize(SIZE szDropBox)
{
    m_szDropBox = szDropBox;
    // The size is kept as text, so GetAttribute reads back a value such as "0,150".
    KeepAttribute(L"dropboxsize", std::to_wstring(szDropBox.cx) + L"," + std::to_wstring(szDropBox.cy));
}

// The items live in the drop-down box, not inside the combo's own rectangle.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (CControlUI* item : m_items) item->SetPos(RECT{0, 0, 0, 0}, false);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags)
{
    // Hit tests find the combo itself and never its items; other searches, such as by name, still
    // reach the items.
    if ((uFlags & UIFIND_HITTEST) != 0) return CControlUI::FindControl(Proc, pData, uFlags);
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled() && m_pManager != nullptr &&
        UiIsPresented(m_pManager->GetPaintWindow())) {
        CComboDropWnd::Open(this);
        return;
    }
    CListOwnerBase<CContainerUI>::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    if (SameName(pstrName, L"dropboxsize")) {
        // A null value is parsed as an empty string.
        SetDropBoxSize(ParseSize(pstrValue != nullptr ? pstrValue : L""));
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

} // namespace DuiLib
