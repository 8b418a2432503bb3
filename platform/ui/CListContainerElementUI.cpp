#include "CListContainerElementUI.h"

namespace DuiLib {

LPCTSTR CListContainerElementUI::GetClass() const {
    return L"ListContainerElementUI";
}

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
    if (SameName(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (SameName(pstrName, L"ListContainerElement")) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

int CListContainerElementUI::GetIndex() const {
    return m_iIndex;
}

void CListContainerElementUI::SetIndex(int iIndex) {
    m_iIndex = iIndex;
}

IListOwnerUI* CListContainerElementUI::GetOwner() {
    return m_pOwner;
}

void CListContainerElementUI::SetOwner(CControlUI* pOwner) {
    m_pOwner = pOwner != nullptr ? static_cast<IListOwnerUI*>(pOwner->GetInterface(L"IListOwner")) : nullptr;
}

bool CListContainerElementUI::IsSelected() const {
    return m_bSelected;
}

bool CListContainerElementUI::Select(bool bSelect) {
    if (m_bSelected == bSelect) return true;
    m_bSelected = bSelect;
    Invalidate();
    return true;
}

bool CListContainerElementUI::Activate() {
    if (!CHorizontalLayoutUI::Activate()) return false;
    if (m_pOwner != nullptr) m_pOwner->SelectItem(m_iIndex, true);
    return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) {
        Activate();
        return;
    }
    if (event.Type == UIEVENT_BUTTONUP) return;
    CHorizontalLayoutUI::DoEvent(event);
}

}  // namespace DuiLib
