/*
 * Implements a text field that edits its text from character events. DoEvent appends or removes
 * one character at the end, stores the result with SetText and sends a text-changed notification
 * through the manager. The readonly, numberonly and maxchar setters also keep their value as an
 * attribute, so GetAttribute reflects changes made in code.
 */
#include "CEditUI.h"

#include "CPaintManagerUI.h"

#include <cwctype>

namespace DuiLib {

CEditUI::CEditUI()
{
    // Typed text is not a language id, so language lookup is off.
    m_bResourceText = false;
}

LPCTSTR CEditUI::GetClass() const
{
    return L"EditUI";
}

LPVOID CEditUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Edit")) return this;
    return CLabelUI::GetInterface(pstrName);
}

bool CEditUI::IsReadOnly() const
{
    return m_bReadOnly;
}

void CEditUI::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    KeepAttribute(L"readonly", bReadOnly ? L"true" : L"false");
}

bool CEditUI::IsNumberOnly() const
{
    return m_bNumberOnly;
}

void CEditUI::SetNumberOnly(bool bNumberOnly)
{
    m_bNumberOnly = bNumberOnly;
    KeepAttribute(L"numberonly", bNumberOnly ? L"true" : L"false");
}

int CEditUI::GetMaxChar() const
{
    return m_iMaxChar;
}

void CEditUI::SetMaxChar(int uMax)
{
    m_iMaxChar = uMax;
    KeepAttribute(L"maxchar", std::to_wstring(uMax));
}

void CEditUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_CHAR) {
        if (m_bReadOnly || !IsEnabled()) return;
        CDuiString text = m_sText;
        wchar_t ch = event.chKey;
        // Backspace is checked first, so it still works at the limit and in digits-only mode; on
        // empty text it still notifies.
        if (ch == VK_BACK) {
            if (!text.empty()) text.pop_back();
        } else if (ch < L' ' || (m_bNumberOnly && !iswdigit(ch)) || static_cast<int>(text.size()) >= m_iMaxChar) {
            return;
        } else {
            text += ch;
        }
        SetText(text.c_str());
        if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
        return;
    }
    // Mouse events stop here and never reach the label or the parent.
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_MOUSEMOVE) {
        return;
    }
    CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    if (SameName(pstrName, L"readonly")) {
        SetReadOnly(ParseBool(value));
    } else if (SameName(pstrName, L"numberonly")) {
        SetNumberOnly(ParseBool(value));
    } else if (SameName(pstrName, L"maxchar")) {
        SetMaxChar(ParseInt(value));
    } else {
        CLabelUI::SetAttribute(pstrName, pstrValue);
    }
}

} // namespace DuiLib
