#pragma once
#include "CVerticalLayoutUI.h"
#include "IListUI.h"

namespace DuiLib {

// A vertically scrolling list of items; selecting an item sends "itemselect".
class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;

protected:
    void Reindex();
    int m_iCurSel = -1;
};

}  // namespace DuiLib
