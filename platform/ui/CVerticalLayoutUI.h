#pragma once
#include "CContainerUI.h"

namespace DuiLib {

// Stacks its children top to bottom: fixed heights first, the rest shared equally by the
// children without a height.
class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

} // namespace DuiLib
