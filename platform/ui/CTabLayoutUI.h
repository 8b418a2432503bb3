#pragma once
#include "CContainerUI.h"

namespace DuiLib {

// Shows one child (page) at a time over its whole area; a selection sends "tabselect"
// with the new page in wParam and the previous one in lParam.
class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const;
    // Plain selection: true when iIndex is (now) the current page.
    virtual bool SelectItem(int iIndex, bool bTriggerEvent = true);
    virtual bool SelectItem(CControlUI* pControl, bool bTriggerEvent = true);
    // Selection that a page switch may animate in a direction; a plain tab layout selects.
    virtual bool SelectItemWithDirection(int iIndex, bool bBackward);

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoInit() override;

protected:
    int m_iCurSel = -1;
    int m_iInitSel = -1;
};

} // namespace DuiLib
