/*
 * A multi-line text edit with its own vertical scroll bar, where typed characters replace the
 * selection. Measure lays the text out with the painter's Pango layout and caches the text and
 * line heights. The cache is refreshed after TextChanged, a width change in SetPos or any
 * attribute clears m_bMeasured. The scroll range, thumb geometry and the line, page and wheel
 * steps all read that cache. ScrollY clamps the stored offset each time it is read, and while
 * m_bFollowEnd is set it tracks the bottom. Bar clicks page the view or start a thumb drag, which
 * maps the thumb's top back to an offset.
 */
#include "CRichEditUI.h"

#include "CPaintManagerUI.h"
#include "UIParse.h"
#include "UiFonts.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {

namespace {

// The bar's width; the text keeps clear of it.
const LONG kBarWidth = 8;
// The shortest thumb in pixels, so a long text still leaves a thumb that can be grabbed.
const LONG kMinThumb = 20;
// Lines moved per wheel notch.
const LONG kWheelLines = 3;

// Right and bottom never fall below left and top, so an oversized inset gives an empty rect. For
// example, rc 0..100 with 60 off each side gives left 60 and right max(60, 40) = 60.
RECT Deflated(const RECT& rc, const RECT& by)
{
    return RECT{rc.left + by.left, rc.top + by.top, std::max(rc.left + by.left, rc.right - by.right),
                std::max(rc.top + by.top, rc.bottom - by.bottom)};
}

} // namespace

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
    // Recorded as an attribute so that GetAttribute reports the current state.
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
    // A new text is read from its top.
    m_scrollY = 0;
    TextChanged(false);
}

void CRichEditUI::SetSel(long nStartChar, long nEndChar)
{
    long length = GetTextLength();
    // Out-of-range ends, negatives included, move to the text's end. SetSel(-1, 3) on 10
    // characters selects 3..10.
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
    // The selection is clamped to the current length before the replace. Afterwards the caret sits
    // after the inserted text, and the view follows only if that is the end.
    long start = std::min(m_selStart, GetTextLength()), end = std::min(m_selEnd, GetTextLength());
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
    CControlUI::SetText(text.c_str());
    m_selStart = m_selEnd = start + static_cast<long>(insert.size());
    TextChanged(m_selEnd == GetTextLength());
}

void CRichEditUI::TextChanged(bool atEnd)
{
    // Measured when next asked (a paint, a scroll): text may go in many times between.
    m_bMeasured = false;
    // Text put in at the end comes into view, as the caret of an auto-scrolling edit does.
    m_bFollowEnd = atEnd && m_bAutoVScroll;
}

LONG CRichEditUI::ScrollY() const
{
    // The range can shrink when the area grows or the text rewraps, so the stored offset is
    // clamped each time it is read. While following the end, the offset is the full range.
    LONG range = GetScrollRange().cy;
    return m_bFollowEnd ? range : std::min(m_scrollY, range);
}

RECT CRichEditUI::GetTextRect() const
{
    RECT rc = Deflated(m_rcItem, ParseRect(GetAttribute(L"inset")));
    RECT padding = ParseRect(GetAttribute(L"textpadding"));
    // With the bar shown, the right padding is at least 10 pixels so text never runs under the
    // bar.
    if (m_bVScrollBar) padding.right = std::max<LONG>(padding.right, kBarWidth + 2);
    return Deflated(rc, padding);
}

void CRichEditUI::Measure() const
{
    if (m_bMeasured) return;
    // The flag is set before the early return, so an area too narrow for text is cached as zero
    // height.
    m_bMeasured = true;
    m_textHeight = m_lineHeight = 0;
    RECT rc = GetTextRect();
    if (rc.right <= rc.left) return;
    int font = GetAttribute(L"font").empty() ? -1 : ParseInt(GetAttribute(L"font"));
    // The painter's own layout, so that what scrolls is exactly what is drawn.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Empty text is laid out as one space so a line height still comes out; the text height is
    // then set to 0.
    PangoLayout* layout = UiCreateTextLayout(cr, m_pManager, font, m_sText.empty() ? CDuiString(L" ") : m_sText);
    UiFitTextLayout(layout, rc, DT_WORDBREAK);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    int lines = std::max(1, pango_layout_get_line_count(layout));
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    m_textHeight = m_sText.empty() ? 0 : h;
    // The average line height: 3 lines taking 51 pixels give 17.
    m_lineHeight = std::max(1, h / lines);
}

SIZE CRichEditUI::GetScrollPos() const
{
    return SIZE{0, ScrollY()};
}

SIZE CRichEditUI::GetScrollRange() const
{
    if (!m_bVScrollBar) return SIZE{0, 0};
    Measure();
    RECT rc = GetTextRect();
    // The range is the part of the text below the view: 300 pixels of text in a 120-pixel view
    // give 180.
    return SIZE{0, std::max<LONG>(0, m_textHeight - (rc.bottom - rc.top))};
}

void CRichEditUI::SetScrollPos(SIZE szPos)
{
    LONG before = ScrollY();
    // Any explicit position, even an unchanged one, stops following the end.
    LONG y = std::max<LONG>(0, std::min<LONG>(szPos.cy, GetScrollRange().cy));
    m_bFollowEnd = false;
    m_scrollY = y;
    // The scroll notification is sent only on a real move and carries the new offset.
    if (y == before) return;
    Invalidate();
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, 0, static_cast<LPARAM>(y));
}

void CRichEditUI::ScrollBy(LONG dy)
{
    SetScrollPos(SIZE{0, ScrollY() + dy});
}

void CRichEditUI::LineUp()
{
    Measure();
    ScrollBy(-m_lineHeight);
}

void CRichEditUI::LineDown()
{
    Measure();
    ScrollBy(m_lineHeight);
}

void CRichEditUI::PageUp()
{
    RECT rc = GetTextRect();
    Measure();
    // A page is the view less one line, so one line stays in sight, and never less than a line. A
    // 120-pixel view with 17-pixel lines scrolls 103.
    ScrollBy(-std::max<LONG>(m_lineHeight, rc.bottom - rc.top - m_lineHeight));
}

void CRichEditUI::PageDown()
{
    RECT rc = GetTextRect();
    Measure();
    ScrollBy(std::max<LONG>(m_lineHeight, rc.bottom - rc.top - m_lineHeight));
}

void CRichEditUI::HomeUp()
{
    SetScrollPos(SIZE{0, 0});
}

void CRichEditUI::EndDown()
{
    SetScrollPos(SIZE{0, GetScrollRange().cy});
}

RECT CRichEditUI::GetVScrollBarRect() const
{
    // The bar exists only when there is something to scroll, and its empty rect keeps DoEvent's
    // bar hit test from matching.
    if (GetScrollRange().cy <= 0) return RECT{0, 0, 0, 0};
    RECT rc = Deflated(m_rcItem, ParseRect(GetAttribute(L"inset")));
    return RECT{rc.right - kBarWidth - 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
}

RECT CRichEditUI::GetVScrollThumbRect() const
{
    RECT bar = GetVScrollBarRect();
    LONG track = bar.bottom - bar.top, range = GetScrollRange().cy;
    if (track <= 0 || range <= 0) return RECT{0, 0, 0, 0};
    RECT text = GetTextRect();
    LONG view = text.bottom - text.top;
    // The thumb's length is proportional to view/(view+range) and kept between kMinThumb and the
    // track. With track 118, view 120 and range 180, it is 118*120/300 = 47, and its top moves
    // through the other 71 pixels as ScrollY goes 0..180.
    LONG thumb = std::min<LONG>(track, std::max<LONG>(kMinThumb, track * view / (view + range)));
    LONG top = bar.top + (track - thumb) * ScrollY() / range;
    return RECT{bar.left, top, bar.right, top + thumb};
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // A new width wraps the text anew; a taller area may need less scrolling, which the
    // position's reading takes care of.
    if (rc.right - rc.left != m_rcItem.right - m_rcItem.left) m_bMeasured = false;
    CControlUI::SetPos(rc, bNeedInvalidate);
}

void CRichEditUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_CHAR) {
        if (m_bReadOnly || !IsEnabled()) return;
        wchar_t ch = event.chKey;
        if (ch == VK_BACK) {
            // Backspace with an empty selection widens it one character to the left; at position 0
            // nothing is removed.
            if (m_selStart == m_selEnd && m_selStart > 0) --m_selStart;
            ReplaceSel(L"", false);
        } else if (ch >= L' ' || ch == L'\r' || ch == L'\n') {
            wchar_t one[2] = {ch, 0};
            ReplaceSel(one, false);
        }
        return;
    }
    // The report of a disabled edit still scrolls: only typing is refused.
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        if (GetScrollRange().cy <= 0) {
            CControlUI::DoEvent(event);
            return;
        }
        // The high word of wParam is the signed wheel delta; a positive delta scrolls up by three
        // lines.
        int delta = static_cast<short>(HIWORD(event.wParam));
        Measure();
        ScrollBy((delta > 0 ? -1 : 1) * kWheelLines * m_lineHeight);
        return;
    }
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
        RECT bar = GetVScrollBarRect(), thumb = GetVScrollThumbRect();
        POINT pt = event.ptMouse;
        // A press on the bar is consumed. On the thumb it starts a drag and remembers the grab
        // point; above or below the thumb it pages.
        if (pt.x >= bar.left && pt.x < bar.right && pt.y >= bar.top && pt.y < bar.bottom) {
            if (pt.y >= thumb.top && pt.y < thumb.bottom) {
                m_bDragging = true;
                m_dragOffset = pt.y - thumb.top;
            } else if (pt.y < thumb.top) {
                PageUp();
            } else {
                PageDown();
            }
            return;
        }
    }
    if (event.Type == UIEVENT_MOUSEMOVE && m_bDragging) {
        RECT bar = GetVScrollBarRect(), thumb = GetVScrollThumbRect();
        LONG room = (bar.bottom - bar.top) - (thumb.bottom - thumb.top);
        if (room > 0) {
            // The thumb's top is held within 0..room and mapped to an offset with rounding. With
            // range 180, room 71 and top 35, the offset is (6300+35)/71 = 89.
            LONG top = std::max<LONG>(0, std::min<LONG>(room, event.ptMouse.y - m_dragOffset - bar.top));
            SetScrollPos(
                SIZE{0, static_cast<LONG>((static_cast<long long>(GetScrollRange().cy) * top + room / 2) / room)});
        }
        return;
    }
    if (event.Type == UIEVENT_BUTTONUP && m_bDragging) {
        m_bDragging = false;
        return;
    }
    CControlUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    if (SameName(pstrName, L"readonly")) {
        SetReadOnly(ParseBool(value));
        return;
    }
    // These flags fall through so the base also stores them. Any attribute clears the measurement,
    // since the font, inset or padding may have changed.
    if (SameName(pstrName, L"vscrollbar")) m_bVScrollBar = ParseBool(value);
    if (SameName(pstrName, L"autovscroll")) m_bAutoVScroll = ParseBool(value);
    m_bMeasured = false;
    CControlUI::SetAttribute(pstrName, pstrValue);
}

} // namespace DuiLib
