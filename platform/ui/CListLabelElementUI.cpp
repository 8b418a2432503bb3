#include "CListLabelElementUI.h"

namespace DuiLib {

LPCTSTR CListLabelElementUI::GetClass() const {
    return L"ListLabelElementUI";
}

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (SameName(pstrName, L"ListLabelElement")) return this;
    return CLabelUI::GetInterface(pstrName);
}

int CListLabelElementUI::GetIndex() const {
    return m_iIndex;
}

void CListLabelElementUI::SetIndex(int iIndex) {
    m_iIndex = iIndex;
}

IListOwnerUI* CListLabelElementUI::GetOwner() {
    return m_pOwner;
}

void CListLabelElementUI::SetOwner(CControlUI* pOwner) {
    m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

bool CListLabelElementUI::IsSelected() const {
    return m_bSelected;
}

bool CListLabelElementUI::Select(bool bSelect) {
    if (m_bSelected == bSelect) return true;
    m_bSelected = bSelect;
    Invalidate();
    return true;
}

bool CListLabelElementUI::Activate() {
    if (!CLabelUI::Activate()) return false;
    if (m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex, true);
    return true;
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
        Activate();
        return;
    }
    if (event.Type == UIEVENT_BUTTONUP) return;
    CLabelUI::DoEvent(event);
}

}  // namespace DuiLib
