/*
 * Answers interface queries for a text list item: "ListItem" yields its IListItemUI view,
 * "ListLabelElement" the element.
 */
#include "CListLabelElementUI.h"

namespace DuiLib {

LPCTSTR CListLabelElementUI::GetClass() const
{
    return L"ListLabelElementUI";
}

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (SameName(pstrName, L"ListLabelElement")) return this;
    return CLabelUI::GetInterface(pstrName);
}

} // namespace DuiLib
