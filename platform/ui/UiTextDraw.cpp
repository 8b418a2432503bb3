/*
 * Lays out, measures and draws kit text with Pango on cairo, following GDI's DT_ style flags.
 * UiFitTextLayout sets width, wrapping and ellipsis. UiPlaceTextLayout then turns the fitted
 * layout's logical extents into a whole-pixel top-left for the alignment flags, and
 * UiShowTextLayout draws it clipped. UiDrawText runs these three in that order on the target
 * context. UiMeasureText and UiTextExtent build their layouts on a per-thread 1 x 1 scratch
 * context, and UiTextExtent keeps its answers in a per-thread table.
 */
#include "UiTextDraw.h"

#include "UiFonts.h"

#include "UiText.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <string>
#include <unordered_map>

namespace DuiLib {

namespace {

// Layouts that are measured and never drawn live on a 1 x 1 surface, one per thread: pango's
// font map is per thread too.
class CScratchContext {
public:
    // m_surface is declared before m_cr, so the surface exists when cairo_create is given it.
    CScratchContext() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), m_cr(cairo_create(m_surface))
    {
    }
    // The context goes before the surface it draws on.
    ~CScratchContext()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    // A copy would destroy the same context and surface twice.
    CScratchContext(const CScratchContext&) = delete;
    CScratchContext& operator=(const CScratchContext&) = delete;
    cairo_t* Get() const { return m_cr; }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

cairo_t* ScratchContext()
{
    // Made on each thread's first call and destroyed when that thread ends.
    thread_local CScratchContext scratch;
    return scratch.Get();
}

// Past this many texts the kept sizes start again, so a stream of changing texts (a speed,
// a percentage) cannot grow the table without end.
const size_t kMaxKeptExtents = 4096;

} // namespace

void UiSetColor(cairo_t* cr, DWORD argb, bool opaque)
{
    // Example: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.502, unless
    // opaque, which forces alpha to 1.
    double a = opaque ? 1.0 : ((argb >> 24) & 0xFF) / 255.0;
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, a);
}

void UiFitTextLayout(PangoLayout* layout, const RECT& rc, UINT style)
{
    int width = static_cast<int>(rc.right - rc.left);
    // Wrapping applies only to multi-line styles with DT_WORDBREAK, and the early return skips the
    // ellipsis and single-paragraph settings. PANGO_WRAP_WORD_CHAR also breaks inside a word that
    // is wider than the rectangle.
    if ((style & DT_SINGLELINE) == 0 && (style & DT_WORDBREAK) != 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        return;
    }
    if ((style & DT_END_ELLIPSIS) != 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
        // Width -1 lets the line run as long as its text; the clip in UiShowTextLayout then cuts
        // it at the rectangle's edge.
        pango_layout_set_width(layout, -1);
    }
    // In single-paragraph mode, line breaks are shown as glyphs and start no new lines.
    if ((style & DT_SINGLELINE) != 0) pango_layout_set_single_paragraph_mode(layout, TRUE);
}

void UiPlaceTextLayout(PangoLayout* layout, const RECT& rc, UINT style, double* x, double* y)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    double w = rc.right - rc.left, h = rc.bottom - rc.top;
    *x = rc.left - logical.x;
    if ((style & DT_CENTER) != 0)
        *x += (w - logical.width) / 2.0;
    else if ((style & DT_RIGHT) != 0)
        *x += w - logical.width;
    *y = rc.top - logical.y;
    if ((style & DT_VCENTER) != 0)
        *y += (h - logical.height) / 2.0;
    else if ((style & DT_BOTTOM) != 0)
        *y += h - logical.height;
    // Whole pixels keep glyphs as crisp as the hinting made them.
    *x = static_cast<int>(*x + (*x < 0 ? -0.5 : 0.5));
    *y = static_cast<int>(*y + (*y < 0 ? -0.5 : 0.5));
}

void UiShowTextLayout(cairo_t* cr, PangoLayout* layout, const RECT& clip, double x, double y, DWORD color)
{
    cairo_save(cr);
    // The clip is the whole rectangle, so ink that reaches past rc is cut.
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    // Opaque: the alpha byte of color has no effect on text.
    UiSetColor(cr, color, true);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

void UiMeasureText(CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, int fontId, UINT style, RECT* ink,
                   RECT* logical)
{
    PangoLayout* layout = UiCreateTextLayout(ScratchContext(), manager, fontId, text);
    UiFitTextLayout(layout, rc, style);
    double x = 0, y = 0;
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    PangoRectangle inked, laid;
    pango_layout_get_pixel_extents(layout, &inked, &laid);
    // x and y are already whole pixels after UiPlaceTextLayout, so the casts lose nothing.
    const LONG left = static_cast<LONG>(x), top = static_cast<LONG>(y);
    if (ink != nullptr)
        *ink = RECT{left + inked.x, top + inked.y, left + inked.x + inked.width, top + inked.y + inked.height};
    if (logical != nullptr)
        *logical = RECT{left + laid.x, top + laid.y, left + laid.x + laid.width, top + laid.y + laid.height};
    g_object_unref(layout);
}

SIZE UiTextExtent(CPaintManagerUI* manager, const CDuiString& text, int fontId, UINT style)
{
    thread_local std::unordered_map<std::string, SIZE> kept;
    const bool singleLine = (style & DT_SINGLELINE) != 0;
    PangoFontDescription* description = UiCreateFontDescription(manager, fontId);
    char* font = pango_font_description_to_string(description);
    pango_font_description_free(description);
    // The key joins the font description, a single-line flag and the UTF-8 text. Only
    // DT_SINGLELINE changes the size, since wrap and ellipsis are dropped below.
    std::string key = std::string(font) + (singleLine ? "\n1" : "\n0") + UiToUtf8(text);
    g_free(font);
    auto found = kept.find(key);
    if (found != kept.end()) return found->second;

    PangoLayout* layout = UiCreateTextLayout(ScratchContext(), manager, fontId, text);
    // Unwrapped and uncut, as a text that is given all the room it asks for is drawn.
    UiFitTextLayout(layout, RECT{0, 0, 0, 0}, style & ~(DT_WORDBREAK | DT_END_ELLIPSIS));
    PangoRectangle laid;
    pango_layout_get_pixel_extents(layout, nullptr, &laid);
    g_object_unref(layout);
    const SIZE size{static_cast<LONG>(laid.width), static_cast<LONG>(laid.height)};
    // Once the table holds kMaxKeptExtents entries it is emptied whole, not trimmed, and this size
    // becomes the first kept.
    if (kept.size() >= kMaxKeptExtents) kept.clear();
    kept.emplace(std::move(key), size);
    return size;
}

void UiDrawText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, DWORD color, int fontId,
                UINT style)
{
    // Empty text, or a rectangle with no width or height, draws nothing and makes no layout.
    if (text.empty() || rc.right <= rc.left || rc.bottom <= rc.top) return;
    PangoLayout* layout = UiCreateTextLayout(cr, manager, fontId, text);
    UiFitTextLayout(layout, rc, style);
    double x = 0, y = 0;
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    UiShowTextLayout(cr, layout, rc, x, y, color);
    g_object_unref(layout);
}

} // namespace DuiLib
