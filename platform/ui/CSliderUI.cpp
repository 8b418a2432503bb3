/*
 * Extends the progress bar with a change step set from the "step" attribute and answers to
 * "Slider"; every other attribute and interface name goes on to the progress bar.
 */
#include "CSliderUI.h"

namespace DuiLib {

LPCTSTR CSliderUI::GetClass() const
{
    return L"SliderUI";
}

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Slider")) return this;
    return CProgressUI::GetInterface(pstrName);
}

int CSliderUI::GetChangeStep() const
{
    return m_nStep;
}

void CSliderUI::SetChangeStep(int step)
{
    m_nStep = step;
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    if (SameName(pstrName, L"step")) {
        // A null value is kept and parsed as an empty string.
        KeepAttribute(pstrName, pstrValue != nullptr ? pstrValue : L"");
        SetChangeStep(ParseInt(pstrValue != nullptr ? pstrValue : L""));
        return;
    }
    CProgressUI::SetAttribute(pstrName, pstrValue);
}

} // namespace DuiLib
