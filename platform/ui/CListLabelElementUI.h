#pragma once
#include "CLabelUI.h"
#include "ListBases.h"

namespace DuiLib {

// A one-text item of a list or combo box; a click selects it in its owner.
class CListLabelElementUI : public CListItemBase<CLabelUI> {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

} // namespace DuiLib
