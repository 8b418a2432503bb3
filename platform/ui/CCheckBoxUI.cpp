/*
 * Maps check-box calls onto the option's selection: SetCheck selects or clears it and GetCheck
 * reads it back, so both share one state.
 */
#include "CCheckBoxUI.h"

namespace DuiLib {

LPCTSTR CCheckBoxUI::GetClass() const
{
    return L"CheckBoxUI";
}

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"CheckBox")) return this;
    return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent)
{
    Selected(bCheck, bTriggerEvent);
}

bool CCheckBoxUI::GetCheck() const
{
    return IsSelected();
}

} // namespace DuiLib
