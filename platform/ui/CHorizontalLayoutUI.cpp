/*
 * Lays out children in a row each time the position is set, using the shared LayOutLine helper.
 * Floating children then get their own positions, and the scroll bar is updated from the width the
 * row needs.
 */
#include "CHorizontalLayoutUI.h"

#include "UILinearLayout.h"

namespace DuiLib {

LPCTSTR CHorizontalLayoutUI::GetClass() const
{
    return L"HorizontalLayoutUI";
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT area = ContentRect();
    int needed = LayOutLine(this, m_items, area, m_szScrollPos, false);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->IsVisible() && m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    }
    SIZE before = m_szScrollPos;
    ProcessScrollBar(area, needed, 0);
    // If the scroll bar moved the horizontal offset, the row is laid out again at the new offset.
    if (before.cx != m_szScrollPos.cx) LayOutLine(this, m_items, area, m_szScrollPos, false);
}

} // namespace DuiLib
