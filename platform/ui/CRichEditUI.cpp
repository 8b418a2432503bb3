#include "CRichEditUI.h"

#include <algorithm>

namespace DuiLib {

CRichEditUI::CRichEditUI()
{
    m_bResourceText = false;
}

LPCTSTR CRichEditUI::GetClass() const
{
    return L"RichEditUI";
}

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"RichEdit")) return this;
    return CControlUI::GetInterface(pstrName);
}

bool CRichEditUI::IsReadOnly() const
{
    return m_bReadOnly;
}

void CRichEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    KeepAttribute(L"readonly", bReadOnly ? L"true" : L"false");
}

long CRichEditUI::GetTextLength() const
{
    return static_cast<long>(m_sText.size());
}

void CRichEditUI::SetText(LPCTSTR pstrText)
{
    CControlUI::SetText(pstrText);
    m_selStart = m_selEnd = 0;
}

void CRichEditUI::SetSel(long nStartChar, long nEndChar)
{
    long length = GetTextLength();
    if (nStartChar < 0 || nStartChar > length) nStartChar = length;
    if (nEndChar < 0 || nEndChar > length) nEndChar = length;
    m_selStart = std::min(nStartChar, nEndChar);
    m_selEnd = std::max(nStartChar, nEndChar);
}

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const
{
    nStartChar = m_selStart;
    nEndChar = m_selEnd;
}

void CRichEditUI::SetSelAll()
{
    SetSel(0, GetTextLength());
}

void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo)
{
    CDuiString insert = lpszNewText != nullptr ? lpszNewText : L"";
    CDuiString text = m_sText;
    long start = std::min(m_selStart, GetTextLength()), end = std::min(m_selEnd, GetTextLength());
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
    CControlUI::SetText(text.c_str());
    m_selStart = m_selEnd = start + static_cast<long>(insert.size());
}

void CRichEditUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_CHAR) {
        if (m_bReadOnly || !IsEnabled()) return;
        wchar_t ch = event.chKey;
        if (ch == VK_BACK) {
            if (m_selStart == m_selEnd && m_selStart > 0) --m_selStart;
            ReplaceSel(L"", false);
        } else if (ch >= L' ' || ch == L'\r' || ch == L'\n') {
            wchar_t one[2] = {ch, 0};
            ReplaceSel(one, false);
        }
        return;
    }
    if (event.Type == UIEVENT_SCROLLWHEEL) return;
    CControlUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    if (SameName(pstrName, L"readonly")) {
        SetReadOnly(ParseBool(pstrValue != nullptr ? pstrValue : L""));
        return;
    }
    CControlUI::SetAttribute(pstrName, pstrValue);
}

} // namespace DuiLib
