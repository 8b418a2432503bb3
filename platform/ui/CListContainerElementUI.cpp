/*
 * Answers interface queries for a container list item: "ListItem" yields its IListItemUI view,
 * "ListContainerElement" the element itself.
 */
#include "CListContainerElementUI.h"

namespace DuiLib {

LPCTSTR CListContainerElementUI::GetClass() const
{
    return L"ListContainerElementUI";
}

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (SameName(pstrName, L"ListContainerElement")) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

} // namespace DuiLib
