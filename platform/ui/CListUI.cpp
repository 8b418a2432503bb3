/*
 * A vertical list owner that scrolls vertically by default and exposes itself as "IListOwner" and
 * "List".
 */
#include "CListUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

CListUI::CListUI()
{
    m_bVScroll = true;
}

LPCTSTR CListUI::GetClass() const
{
    return L"ListUI";
}

LPVOID CListUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    if (SameName(pstrName, L"List")) return this;
    return CListOwnerBase<CVerticalLayoutUI>::GetInterface(pstrName);
}

void CListUI::OnSelectionMoved(CControlUI* item, bool bTakeFocus)
{
    // The focus moves to the newly selected item only when the caller asks for it.
    if (bTakeFocus) item->SetFocus();
}

} // namespace DuiLib
