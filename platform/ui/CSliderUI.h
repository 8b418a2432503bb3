#pragma once
#include "CProgressUI.h"

namespace DuiLib {

// A progress bar with a thumb that the user may drag; its step is kept as "step".
class CSliderUI : public CProgressUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    int GetChangeStep() const;
    void SetChangeStep(int step);
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    int m_nStep = 1;
};

} // namespace DuiLib
