/*
 * Paints a control tree with cairo. UiPaintControl clips to the part of the control inside the
 * given clip, and also to a rounded outline when "borderround" is set. It then paints the
 * background colour or gradient and the background picture, the list-item parts, and the kind's
 * own parts through the paint helpers. After that it recurses into the children with the narrowed
 * area, draws scroll bars, and draws the border last. Each call wraps its work in cairo_save and
 * cairo_restore, so one control's clips never reach its siblings.
 */
#include "UiPaint.h"

#include "CContainerUI.h"
#include "CPaintManagerUI.h"
#include "UIParse.h"
#include "UiDrawImage.h"
#include "UiPaintParts.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace DuiLib {

using namespace paint;

namespace {

// Builds a rectangle path with elliptical corners of radii rx and ry, shrunk by inset on every
// side. The radii are capped at half the width and height, and when either ends up zero or less
// the path is a plain rectangle.
void RoundedPath(cairo_t* cr, const RECT& rc, double rx, double ry, double inset)
{
    double x = rc.left + inset, y = rc.top + inset;
    double w = rc.right - rc.left - 2 * inset, h = rc.bottom - rc.top - 2 * inset;
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Scaling by the radii lets unit-circle arcs draw the elliptical corners. The path keeps its
    // place after cairo_restore because cairo stores path points in device space.
    cairo_scale(cr, rx, ry);
    // Width and height are measured in radius units: w=100 and rx=10 give cw=10, so the right-hand
    // corner arcs are centred at 9.
    double cw = w / rx, ch = h / ry;
    cairo_arc(cr, cw - 1, 1, 1, -M_PI / 2, 0);
    cairo_arc(cr, cw - 1, ch - 1, 1, 0, M_PI / 2);
    cairo_arc(cr, 1, ch - 1, 1, M_PI / 2, M_PI);
    cairo_arc(cr, 1, 1, 1, M_PI, 3 * M_PI / 2);
    cairo_restore(cr);
    cairo_close_path(cr);
}

// "borderround" is a width,height pair passed through the manager's ScaleValue. Callers halve it
// to get the radii, so 8,8 gives 4-pixel corners.
SIZE BorderRound(CControlUI* control)
{
    CDuiString value = control->GetAttribute(L"borderround");
    if (value.empty()) return SIZE{0, 0};
    SIZE round = ParseSize(value);
    if (CPaintManagerUI* manager = control->GetManager()) {
        round.cx = manager->ScaleValue(round.cx);
        round.cy = manager->ScaleValue(round.cy);
    }
    return round;
}

// The widths of the four sides: "bordersize" (one number or four), then the per-side
// attributes over it.
RECT BorderWidths(CControlUI* control)
{
    CDuiString size = control->GetAttribute(L"bordersize");
    RECT widths{0, 0, 0, 0};
    if (!size.empty()) {
        if (size.find(L',') == CDuiString::npos) {
            int n = ParseInt(size);
            widths = RECT{n, n, n, n};
        } else {
            widths = ParseRect(size);
        }
    }
    const std::pair<const wchar_t*, LONG*> sides[] = {{L"leftbordersize", &widths.left},
                                                      {L"topbordersize", &widths.top},
                                                      {L"rightbordersize", &widths.right},
                                                      {L"bottombordersize", &widths.bottom}};
    for (const auto& side : sides) {
        if (control->HasAttribute(side.first)) *side.second = ParseInt(control->GetAttribute(side.first));
    }
    if (CPaintManagerUI* manager = control->GetManager()) {
        widths = RECT{manager->ScaleValue(widths.left), manager->ScaleValue(widths.top),
                      manager->ScaleValue(widths.right), manager->ScaleValue(widths.bottom)};
    }
    return widths;
}

// "focusbordercolor" is used only while the control is focused and has that attribute. Otherwise
// "bordercolor" is used, and without it nothing is drawn.
void PaintBorder(cairo_t* cr, CControlUI* control, SIZE round)
{
    DWORD color = 0;
    if (control->IsFocused() && ColorAttr(control, L"focusbordercolor", &color)) {
    } else if (!ColorAttr(control, L"bordercolor", &color)) {
        return;
    }
    RECT widths = BorderWidths(control);
    const RECT& rc = control->GetPos();
    UiSetColor(cr, color, true);
    // A rounded border is stroked with the left width alone. The outline is inset by half that
    // width, so the stroke lies inside the control.
    if (round.cx > 0 && round.cy > 0 && widths.left > 0) {
        cairo_set_line_width(cr, widths.left);
        RoundedPath(cr, rc, round.cx / 2.0, round.cy / 2.0, widths.left / 2.0);
        cairo_stroke(cr);
        return;
    }
    LONG w = rc.right - rc.left, h = rc.bottom - rc.top;
    // A square border is drawn as up to four strips, each with its own side's width, all filled by
    // one cairo_fill.
    if (widths.left > 0) cairo_rectangle(cr, rc.left, rc.top, widths.left, h);
    if (widths.right > 0) cairo_rectangle(cr, rc.right - widths.right, rc.top, widths.right, h);
    if (widths.top > 0) cairo_rectangle(cr, rc.left, rc.top, w, widths.top);
    if (widths.bottom > 0) cairo_rectangle(cr, rc.left, rc.bottom - widths.bottom, w, widths.bottom);
    cairo_fill(cr);
}

void PaintBackground(cairo_t* cr, CControlUI* control)
{
    const RECT& rc = control->GetPos();
    DWORD color = control->GetBkColor(), color2 = 0;
    // The top-to-bottom gradient is used only when "bkcolor2" is set and the first colour has a
    // non-zero top (alpha) byte. Otherwise FillColor paints the flat colour. Colour bytes go
    // alpha, red, green, blue from high to low.
    if (ColorAttr(control, L"bkcolor2", &color2) && color > 0x00FFFFFFu) {
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rc.top, 0, rc.bottom);
        cairo_pattern_add_color_stop_rgba(gradient, 0, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                                          (color & 0xFF) / 255.0, (color >> 24) / 255.0);
        cairo_pattern_add_color_stop_rgba(gradient, 1, ((color2 >> 16) & 0xFF) / 255.0, ((color2 >> 8) & 0xFF) / 255.0,
                                          (color2 & 0xFF) / 255.0, (color2 >> 24) / 255.0);
        cairo_set_source(cr, gradient);
        cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        cairo_fill(cr);
        cairo_pattern_destroy(gradient);
    } else {
        FillColor(cr, rc, color);
    }
    CDuiString image = control->GetBkImage();
    // The background picture is drawn over the colour across the whole control rectangle.
    if (!image.empty()) UiDrawImage(cr, control->GetManager(), rc, image);
}

} // namespace

void UiPaintControl(cairo_t* cr, CControlUI* control, const RECT& clip, TPaintStats* stats)
{
    // A hidden control is skipped together with everything inside it, and so is a control lying
    // wholly outside clip.
    if (control == nullptr || !control->IsVisible()) return;
    const RECT& rc = control->GetPos();
    RECT area;
    if (!Intersect(rc, clip, &area)) return;
    // The count is taken only after the intersection test, so stats counts only controls with some
    // area inside clip.
    if (stats != nullptr) ++stats->controls;
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    SIZE round = BorderRound(control);
    // The rounded clip is added to the rectangle clip, so the children and the border are also cut
    // to the rounded outline.
    if (round.cx > 0 && round.cy > 0) {
        RoundedPath(cr, rc, round.cx / 2.0, round.cy / 2.0, 0);
        cairo_clip(cr);
    }
    PaintBackground(cr, control);
    // The list item's background comes before its kind's parts. This check is separate from the
    // chain below, so a list item that is also a label gets both.
    if (control->GetInterface(L"ListItem") != nullptr) PaintListItem(cr, control);
    if (control->GetInterface(L"Combo") != nullptr) {
        PaintCombo(cr, control);
    } else if (control->GetInterface(L"RichEdit") != nullptr) {
        PaintRichEdit(cr, control);
    } else if (control->GetInterface(L"Label") != nullptr) {
        PaintLabelKinds(cr, control);
    } else {
        DrawFirstImage(cr, control, {L"foreimage"});
    }
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    // A combo is not painted as a container: neither its children nor its scroll bars are drawn
    // here.
    if (container != nullptr && control->GetInterface(L"Combo") == nullptr) {
        // Children get area rather than clip, so each nested level can only narrow the painted
        // region.
        for (int i = 0; i < container->GetCount(); ++i) UiPaintControl(cr, container->GetItemAt(i), area, stats);
        PaintScrollBars(cr, control);
    }
    // The border comes last so that it lies over the children and the scroll bars.
    PaintBorder(cr, control, round);
    cairo_restore(cr);
}

} // namespace DuiLib
