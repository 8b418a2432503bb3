#pragma once
#include "COptionUI.h"

namespace DuiLib {

// An option without a group: each click toggles it.
class CCheckBoxUI : public COptionUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetCheck(bool bCheck, bool bTriggerEvent = true);
    bool GetCheck() const;
};

} // namespace DuiLib
