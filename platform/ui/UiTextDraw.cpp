#include "UiTextDraw.h"

#include "UiFonts.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {

void UiSetColor(cairo_t* cr, DWORD argb, bool opaque)
{
    double a = opaque ? 1.0 : ((argb >> 24) & 0xFF) / 255.0;
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, a);
}

void UiFitTextLayout(PangoLayout* layout, const RECT& rc, UINT style)
{
    int width = static_cast<int>(rc.right - rc.left);
    if ((style & DT_SINGLELINE) == 0 && (style & DT_WORDBREAK) != 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        return;
    }
    if ((style & DT_END_ELLIPSIS) != 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else {
        pango_layout_set_width(layout, -1);
    }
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
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    UiSetColor(cr, color, true);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

void UiMeasureText(CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, int fontId, UINT style, RECT* ink,
                   RECT* logical)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = UiCreateTextLayout(cr, manager, fontId, text);
    UiFitTextLayout(layout, rc, style);
    double x = 0, y = 0;
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    PangoRectangle inked, laid;
    pango_layout_get_pixel_extents(layout, &inked, &laid);
    const LONG left = static_cast<LONG>(x), top = static_cast<LONG>(y);
    if (ink != nullptr)
        *ink = RECT{left + inked.x, top + inked.y, left + inked.x + inked.width, top + inked.y + inked.height};
    if (logical != nullptr)
        *logical = RECT{left + laid.x, top + laid.y, left + laid.x + laid.width, top + laid.y + laid.height};
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void UiDrawText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, DWORD color, int fontId,
                UINT style)
{
    if (text.empty() || rc.right <= rc.left || rc.bottom <= rc.top) return;
    PangoLayout* layout = UiCreateTextLayout(cr, manager, fontId, text);
    UiFitTextLayout(layout, rc, style);
    double x = 0, y = 0;
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    UiShowTextLayout(cr, layout, rc, x, y, color);
    g_object_unref(layout);
}

} // namespace DuiLib
