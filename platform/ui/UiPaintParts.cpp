/*
 * Small helpers shared by the painters: colour and font attribute lookups with fallbacks, picking
 * the first picture that draws, flat fills, rectangle arithmetic, text style changes from layout
 * words, and simple scroll thumbs drawn on top of a container.
 */
#include "UiPaintParts.h"

#include "CContainerUI.h"
#include "CPaintManagerUI.h"
#include "UIParse.h"
#include "UiDrawImage.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cairo.h>

namespace DuiLib {
namespace paint {

// An empty attribute counts as absent and leaves *color untouched, which is how ColorAttrOr keeps
// its fallback.
bool ColorAttr(CControlUI* control, const wchar_t* name, DWORD* color)
{
    CDuiString value = control->GetAttribute(name);
    if (value.empty()) return false;
    *color = ParseColor(value);
    return true;
}

DWORD ColorAttrOr(CControlUI* control, const wchar_t* name, DWORD fallback)
{
    DWORD color = fallback;
    ColorAttr(control, name, &color);
    return color;
}

// The colour comes from the window attribute "defaultfontcolor", or is opaque black when there is
// no manager or no such attribute.
DWORD DefaultTextColor(CControlUI* control)
{
    CPaintManagerUI* manager = control->GetManager();
    CDuiString value = manager != nullptr ? manager->GetWindowAttribute(L"defaultfontcolor") : CDuiString();
    return value.empty() ? 0xFF000000u : ParseColor(value);
}

// Names are tried in order, and a picture that fails to draw falls through to the next name. Every
// picture is laid out over the whole control rectangle.
bool DrawFirstImage(cairo_t* cr, CControlUI* control, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names) {
        CDuiString image = control->GetAttribute(name);
        if (!image.empty() && UiDrawImage(cr, control->GetManager(), control->GetPos(), image)) return true;
    }
    return false;
}

void FillColor(cairo_t* cr, const RECT& rc, DWORD color)
{
    // A colour without alpha is no colour, as the toolkit has it.
    if (color <= 0x00FFFFFFu) return;
    UiSetColor(cr, color, false);
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(cr);
}

RECT Deflate(const RECT& rc, const RECT& by)
{
    RECT out{rc.left + by.left, rc.top + by.top, rc.right - by.right, rc.bottom - by.bottom};
    // Padding larger than the rectangle gives an empty rectangle at the padded corner instead of a
    // negative size.
    if (out.right < out.left) out.right = out.left;
    if (out.bottom < out.top) out.bottom = out.top;
    return out;
}

bool Intersect(const RECT& a, const RECT& b, RECT* out)
{
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    // Rectangles that only touch give false; out is filled either way.
    return out->right > out->left && out->bottom > out->top;
}

UINT TextStyleOf(CControlUI* control, UINT base)
{
    CDuiString valign = control->GetAttribute(L"valign");
    CDuiString align = control->GetAttribute(L"align");
    auto has = [](const CDuiString& text, const wchar_t* word) { return text.find(word) != CDuiString::npos; };
    // Later checks override earlier ones: "top" clears vertical placement, "bottom" then sets it,
    // and "vcenter" or "center" in valign wins last. Only "top" and "bottom" are read from align.
    if (has(valign, L"top") || has(align, L"top")) base &= ~(DT_VCENTER | DT_BOTTOM);
    if (has(valign, L"bottom") || has(align, L"bottom")) base = (base & ~DT_VCENTER) | DT_BOTTOM;
    if (has(valign, L"vcenter") || has(valign, L"center")) base = (base & ~DT_BOTTOM) | DT_VCENTER;
    // Either word turns wrapping on and single-line off.
    if (ParseBool(control->GetAttribute(L"wordbreak")) || ParseBool(control->GetAttribute(L"multiline"))) {
        base = (base & ~DT_SINGLELINE) | DT_WORDBREAK;
    }
    return base;
}

int FontAttrOr(CControlUI* control, const wchar_t* name, int fallback)
{
    CDuiString value = control->GetAttribute(name);
    return value.empty() ? fallback : ParseInt(value);
}

void PaintScrollBars(cairo_t* cr, CControlUI* control)
{
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    if (container == nullptr) return;
    SIZE range = container->GetScrollRange(), pos = container->GetScrollPos();
    const RECT& rc = control->GetPos();
    LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
    // A bar given no room by its style is not drawn; it still scrolls.
    auto hidden = [control](const wchar_t* style) {
        CDuiString value = control->GetAttribute(style);
        return value.find(L"width=\"0\"") != CDuiString::npos || value.find(L"height=\"0\"") != CDuiString::npos;
    };
    // Thumbs are 6 pixels thick, set 1 pixel in from the right or bottom edge, and drawn in one
    // fixed translucent colour.
    const double thickness = 6;
    UiSetColor(cr, 0x80808080u, false);
    if (range.cy > 0 && h > 0 && !hidden(L"vscrollbarstyle")) {
        // The thumb length is the visible share of the content, at least 16 pixels, and its start
        // moves over h - thumb as the position goes from 0 to range. For example, h=200 and
        // range.cy=200 give a thumb of 200*200/400 = 100.
        double thumb = std::max(16.0, static_cast<double>(h) * h / (h + range.cy));
        double top = rc.top + (h - thumb) * pos.cy / range.cy;
        cairo_rectangle(cr, rc.right - thickness - 1, top, thickness, thumb);
        cairo_fill(cr);
    }
    if (range.cx > 0 && w > 0 && !hidden(L"hscrollbarstyle")) {
        double thumb = std::max(16.0, static_cast<double>(w) * w / (w + range.cx));
        double left = rc.left + (w - thumb) * pos.cx / range.cx;
        cairo_rectangle(cr, left, rc.bottom - thickness - 1, thumb, thickness);
        cairo_fill(cr);
    }
}

} // namespace paint
} // namespace DuiLib
