/*
 * Keeps a progress value inside its minimum and maximum and repaints after each change. The
 * setters clamp only the value, never the range. Layout attributes are stored as given through
 * KeepAttribute and then applied through the same setters, so layout values get the same clamping
 * as calls from code.
 */
#include "CProgressUI.h"

namespace DuiLib {

LPCTSTR CProgressUI::GetClass() const
{
    return L"ProgressUI";
}

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Progress")) return this;
    return CLabelUI::GetInterface(pstrName);
}

bool CProgressUI::IsHorizontal() const
{
    return m_bHorizontal;
}

void CProgressUI::SetHorizontal(bool bHorizontal)
{
    m_bHorizontal = bHorizontal;
    Invalidate();
}

int CProgressUI::GetMinValue() const
{
    return m_nMin;
}

void CProgressUI::SetMinValue(int nMin)
{
    m_nMin = nMin;
    // Raising the minimum pulls the value up with it: with value 5, SetMinValue(10) leaves the
    // value at 10.
    if (m_nValue < m_nMin) m_nValue = m_nMin;
    Invalidate();
}

int CProgressUI::GetMaxValue() const
{
    return m_nMax;
}

void CProgressUI::SetMaxValue(int nMax)
{
    m_nMax = nMax;
    if (m_nValue > m_nMax) m_nValue = m_nMax;
    Invalidate();
}

int CProgressUI::GetValue() const
{
    return m_nValue;
}

void CProgressUI::SetValue(int nValue)
{
    // The maximum is checked before the minimum, so if the minimum exceeds the maximum the value
    // ends at the minimum.
    if (nValue > m_nMax) nValue = m_nMax;
    if (nValue < m_nMin) nValue = m_nMin;
    // An unchanged value causes no repaint.
    if (nValue == m_nValue) return;
    m_nValue = nValue;
    Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    // Attributes take effect in the order they arrive: value="150" before max="200" is first
    // clamped to the default maximum of 100 and stays 100.
    if (SameName(pstrName, L"min")) {
        KeepAttribute(pstrName, value);
        SetMinValue(ParseInt(value));
    } else if (SameName(pstrName, L"max")) {
        KeepAttribute(pstrName, value);
        SetMaxValue(ParseInt(value));
    } else if (SameName(pstrName, L"value")) {
        KeepAttribute(pstrName, value);
        SetValue(ParseInt(value));
    } else if (SameName(pstrName, L"hor")) {
        KeepAttribute(pstrName, value);
        SetHorizontal(ParseBool(value));
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

} // namespace DuiLib
