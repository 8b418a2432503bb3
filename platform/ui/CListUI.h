#pragma once
#include "CVerticalLayoutUI.h"
#include "ListBases.h"

namespace DuiLib {

// A vertically scrolling list of items; selecting an item sends "itemselect".
class CListUI : public CListOwnerBase<CVerticalLayoutUI> {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

protected:
    void OnSelectionMoved(CControlUI* item, bool bTakeFocus) override;
};

} // namespace DuiLib
