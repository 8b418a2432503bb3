#pragma once
#include "CButtonUI.h"

namespace DuiLib {

// A button that stays selected. In a group exactly one option is selected: a click selects
// it and sends "selectchanged" for it alone; outside a group a click toggles it.
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;

    CDuiString GetGroup() const;
    void SetGroup(LPCTSTR pStrGroupName);
    bool IsSelected() const;
    // bTriggerEvent false changes the selection without any "selectchanged".
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);

    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    CDuiString m_sGroupName;
    bool m_bSelected = false;
};

} // namespace DuiLib
