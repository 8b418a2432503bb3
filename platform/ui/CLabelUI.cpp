/*
 * Implements a text control whose font, text padding, markup handling, alignment and end-ellipsis
 * come from attributes, and whose width can follow its measured text. When autocalcwidth is on, a
 * setter that changes what the width depends on asks the parent to lay the label out again, so
 * EstimateSize runs again. Other changes only repaint.
 */
#include "CLabelUI.h"

#include "CPaintManagerUI.h"
#include "CRenderEngine.h"

namespace DuiLib {

LPCTSTR CLabelUI::GetClass() const
{
    return L"LabelUI";
}

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Label")) return this;
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetFont(int index)
{
    m_iFont = index;
    KeepAttribute(L"font", std::to_wstring(index));
    // The auto width is measured with this font, so only then must the parent place the label
    // again.
    if (m_bAutoCalcWidth) NeedParentUpdate();
    Invalidate();
}

int CLabelUI::GetFont() const
{
    return m_iFont;
}

RECT CLabelUI::GetTextPadding() const
{
    // Padding is stored unscaled and scaled on each read by the manager's DPI scale. For example,
    // a left of 4 at scale 150 reads as 6. Without a manager the stored value comes back as is.
    if (m_pManager == nullptr) return m_rcTextPadding;
    return RECT{m_pManager->ScaleValue(m_rcTextPadding.left), m_pManager->ScaleValue(m_rcTextPadding.top),
                m_pManager->ScaleValue(m_rcTextPadding.right), m_pManager->ScaleValue(m_rcTextPadding.bottom)};
}

void CLabelUI::SetTextPadding(RECT rc)
{
    m_rcTextPadding = rc;
    if (m_bAutoCalcWidth) NeedParentUpdate();
    Invalidate();
}

bool CLabelUI::IsShowHtml() const
{
    return m_bShowHtml;
}

void CLabelUI::SetShowHtml(bool bShowHtml)
{
    m_bShowHtml = bShowHtml;
    Invalidate();
}

bool CLabelUI::GetAutoCalcWidth() const
{
    return m_bAutoCalcWidth;
}

void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth)
{
    m_bAutoCalcWidth = bAutoCalcWidth;
    // Runs whether the flag turns on or off, since either way the source of the width changes.
    NeedParentUpdate();
}

UINT CLabelUI::GetTextStyle() const
{
    return m_uTextStyle;
}

CDuiString CLabelUI::GetShownText() const
{
    CDuiString text = GetText();
    return m_bShowHtml ? CRenderEngine::StripHtml(text) : text;
}

void CLabelUI::SetText(LPCTSTR pstrText)
{
    CDuiString before = GetText();
    CControlUI::SetText(pstrText);
    // The same text again keeps the width, and the row around it stays as it is.
    if (m_bAutoCalcWidth && GetText() != before) NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable)
{
    SIZE size = CControlUI::EstimateSize(szAvailable);
    if (m_bAutoCalcWidth) {
        RECT pad = GetTextPadding();
        SIZE text = CRenderEngine::GetTextSize(m_pManager, GetShownText().c_str(), m_iFont, m_uTextStyle);
        // Only the width is replaced; the height stays as the base class estimated it. For
        // example, shown text 80 wide with scaled padding 4 and 4 gives cx 88.
        size.cx = text.cx + pad.left + pad.right;
    }
    return size;
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    // Handled before the KeepAttribute below, because SetFont records the attribute itself from
    // the parsed number.
    if (SameName(pstrName, L"font")) {
        SetFont(ParseInt(value));
        return;
    }
    KeepAttribute(pstrName, value);
    if (SameName(pstrName, L"textpadding")) {
        SetTextPadding(ParseRect(value));
    } else if (SameName(pstrName, L"showhtml")) {
        SetShowHtml(ParseBool(value));
    } else if (SameName(pstrName, L"autocalcwidth")) {
        SetAutoCalcWidth(ParseBool(value));
    } else if (SameName(pstrName, L"align")) {
        // The horizontal bits are cleared, then set by substring: "center" or "right" anywhere in
        // the value sets that flag. Any other value, such as "left", leaves none set, which
        // DrawText treats as left because DT_LEFT is zero.
        m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
        if (value.find(L"center") != CDuiString::npos) m_uTextStyle |= DT_CENTER;
        if (value.find(L"right") != CDuiString::npos) m_uTextStyle |= DT_RIGHT;
    } else if (SameName(pstrName, L"endellipsis")) {
        if (ParseBool(value))
            m_uTextStyle |= DT_END_ELLIPSIS;
        else
            m_uTextStyle &= ~DT_END_ELLIPSIS;
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

void CLabelUI::DoEvent(TEventUI& event)
{
    CControlUI::DoEvent(event);
}

} // namespace DuiLib
