#pragma once
#include "CContainerUI.h"
#include "ListBases.h"

namespace DuiLib {

// A drop-down choice among list items; it shows the selected item's text, and selecting
// an item sends "itemselect" (wParam new index, lParam old one).
class CComboUI : public CListOwnerBase<CContainerUI> {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // The text of the selected item, or "" without a selection.
    CDuiString GetText() const override;
    SIZE GetDropBoxSize() const;
    void SetDropBoxSize(SIZE szDropBox);

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // On the desktop a press opens the drop-down list; headless windows choose through
    // SelectItem alone.
    void DoEvent(TEventUI& event) override;

protected:
    void OnSelectionMoved(CControlUI* item, bool bTakeFocus) override;
    SIZE m_szDropBox{0, 150};
};

} // namespace DuiLib
