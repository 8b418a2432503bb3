/*
 * Lays its children out in a column through LayOutLine, places floating children on their own, and
 * then sizes the scroll bar from the needed height.
 */
#include "CVerticalLayoutUI.h"

#include "UILinearLayout.h"

namespace DuiLib {

LPCTSTR CVerticalLayoutUI::GetClass() const
{
    return L"VerticalLayoutUI";
}

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"VerticalLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT area = ContentRect();
    int needed = LayOutLine(this, m_items, area, m_szScrollPos, true);
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->IsVisible() && m_items[i]->IsFloat()) SetFloatPos(static_cast<int>(i));
    }
    SIZE before = m_szScrollPos;
    ProcessScrollBar(area, 0, needed);
    // Runs again only when the scroll bar moved the vertical position, so the children sit at the
    // position in force.
    if (before.cy != m_szScrollPos.cy) LayOutLine(this, m_items, area, m_szScrollPos, true);
}

} // namespace DuiLib
