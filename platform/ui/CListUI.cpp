#include "CListUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

CListUI::CListUI() {
    m_bVScroll = true;
}

LPCTSTR CListUI::GetClass() const {
    return L"ListUI";
}

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    if (SameName(pstrName, L"List")) return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CListUI::Reindex() {
    for (int i = 0; i < GetCount(); ++i) {
        auto* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(L"ListItem"));
        if (item != nullptr) {
            item->SetIndex(i);
            item->SetOwner(this);
        }
    }
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
    if (m_iCurSel >= iIndex) ++m_iCurSel;
    Reindex();
    return true;
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    if (!CVerticalLayoutUI::RemoveAt(iIndex, bDoNotDestroy)) return false;
    if (m_iCurSel == iIndex) m_iCurSel = -1;
    else if (m_iCurSel > iIndex) --m_iCurSel;
    Reindex();
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

int CListUI::GetCurSel() const {
    return m_iCurSel;
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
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
    if (bTakeFocus) control->SetFocus();
    if (bTriggerEvent && m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex),
                               static_cast<LPARAM>(old));
    }
    return true;
}

}  // namespace DuiLib
