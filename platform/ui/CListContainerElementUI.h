#pragma once
#include "CHorizontalLayoutUI.h"
#include "ListBases.h"

namespace DuiLib {

// An item of a list that holds other controls; a click on it selects it in its owner.
class CListContainerElementUI : public CListItemBase<CHorizontalLayoutUI> {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

} // namespace DuiLib
