#include "CComboUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

LPCTSTR CComboUI::GetClass() const {
    return L"ComboUI";
}

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    if (SameName(pstrName, L"Combo")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CComboUI::Reindex() {
    for (int i = 0; i < GetCount(); ++i) {
        auto* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(L"ListItem"));
        if (item != nullptr) {
            item->SetIndex(i);
            item->SetOwner(this);
        }
    }
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    Reindex();
    return true;
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    if (m_iCurSel == iIndex) m_iCurSel = -1;
    else if (m_iCurSel > iIndex) --m_iCurSel;
    Reindex();
    return true;
}

void CComboUI::RemoveAll() {
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CComboUI::GetCurSel() const {
    return m_iCurSel;
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex == m_iCurSel) return true;
    CControlUI* control = GetItemAt(iIndex);
    auto* item = control != nullptr ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
    if (item == nullptr) return false;
    int old = m_iCurSel;
    if (CControlUI* previous = GetItemAt(old)) {
        if (auto* oldItem = static_cast<IListItemUI*>(previous->GetInterface(L"ListItem"))) {
            oldItem->Select(false);
        }
    }
    item->Select(true);
    m_iCurSel = iIndex;
    if (bTakeFocus) SetFocus();
    Invalidate();
    if (bTriggerEvent && m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex),
                               static_cast<LPARAM>(old));
    }
    return true;
}

CDuiString CComboUI::GetText() const {
    CControlUI* item = GetItemAt(m_iCurSel);
    return item != nullptr ? item->GetText() : CDuiString();
}

SIZE CComboUI::GetDropBoxSize() const {
    return m_szDropBox;
}

void CComboUI::SetDropBoxSize(SIZE szDropBox) {
    m_szDropBox = szDropBox;
    KeepAttribute(L"dropboxsize", std::to_wstring(szDropBox.cx) + L"," + std::to_wstring(szDropBox.cy));
}

// The items live in the drop-down box, not inside the combo's own rectangle.
void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    for (CControlUI* item : m_items) item->SetPos(RECT{0, 0, 0, 0}, false);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    if ((uFlags & UIFIND_HITTEST) != 0) return CControlUI::FindControl(Proc, pData, uFlags);
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (SameName(pstrName, L"dropboxsize")) {
        SetDropBoxSize(ParseSize(pstrValue != nullptr ? pstrValue : L""));
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
