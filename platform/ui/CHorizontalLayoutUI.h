#pragma once
#include "CContainerUI.h"

namespace DuiLib {

// Places its children left to right: fixed widths first, the rest shared equally by the
// children without a width.
class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

} // namespace DuiLib
