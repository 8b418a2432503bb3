#pragma once
#include "CHorizontalLayoutUI.h"
#include "IListUI.h"

namespace DuiLib {

// An item of a list that holds other controls; a click on it selects it in its owner.
class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    int GetIndex() const override;
    void SetIndex(int iIndex) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* pOwner) override;
    bool IsSelected() const override;
    bool Select(bool bSelect = true) override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;

protected:
    int m_iIndex = -1;
    IListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
};

}  // namespace DuiLib
