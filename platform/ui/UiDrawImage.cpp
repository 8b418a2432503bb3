/*
 * Draws the picture that an image attribute names onto a cairo context. Prepare parses the
 * attribute, loads the picture and clamps its source part to the picture's bounds. UiDrawImage
 * takes the target rectangle from the control and the attribute's dest; UiDrawImageAt takes it
 * from the caller and can map the source onto a larger rectangle. Both then hand off to DrawSpec,
 * which either draws one piece or splits source and target into a three-by-three grid by the
 * corner sizes, and DrawPiece clips, scales or tiles each piece.
 */
#include "UiDrawImage.h"

#include "CPaintManagerUI.h"
#include "UiImageLoader.h"
#include "UiImageSpec.h"

#include <algorithm>
#include <cairo.h>

namespace DuiLib {

namespace {

// One piece of a draw: s* is a rectangle in the picture's pixels, d* the rectangle it fills in the
// context's coordinates.
struct Piece {
    double sx, sy, sw, sh;
    double dx, dy, dw, dh;
};

void DrawPiece(cairo_t* cr, cairo_surface_t* image, const Piece& p, double alpha, bool xtiled, bool ytiled)
{
    // Empty pieces are skipped; this also keeps the scale below from dividing by zero.
    if (p.sw <= 0 || p.sh <= 0 || p.dw <= 0 || p.dh <= 0) return;
    // A view of just the source part, so the pattern can be placed at the piece's origin with
    // offset 0,0.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image, p.sx, p.sy, p.sw, p.sh);
    cairo_save(cr);
    cairo_rectangle(cr, p.dx, p.dy, p.dw, p.dh);
    cairo_clip(cr);
    cairo_translate(cr, p.dx, p.dy);
    bool tiled = xtiled || ytiled;
    // Tiled pieces repeat at the picture's own size; others stretch, e.g. a 10-pixel-wide part
    // into 30 pixels scales by 3.
    if (!tiled) cairo_scale(cr, p.dw / p.sw, p.dh / p.sh);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Padding keeps a stretched part from blending with transparency past its edges.
    cairo_pattern_set_extend(pattern, tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // A fade of 255 gives alpha 1.0 and a plain paint.
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    // Drops the clip and transform before the next piece is drawn.
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

void DrawSpec(cairo_t* cr, CPaintManagerUI* manager, cairo_surface_t* image, const TImageSpec& spec, RECT dest,
              RECT source)
{
    // Fade runs 0 to 255, so 128 paints at about half opacity.
    double alpha = spec.fade / 255.0;
    RECT c = spec.corner;
    // Negative corner sizes count as 0.
    int cl = std::max<LONG>(0, c.left), ct = std::max<LONG>(0, c.top), cr_ = std::max<LONG>(0, c.right),
        cb = std::max<LONG>(0, c.bottom);
    double sx = source.left, sy = source.top, sw = source.right - source.left, sh = source.bottom - source.top;
    double dx = dest.left, dy = dest.top, dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    // No corners at all: the whole source goes into the whole target as one piece.
    if (cl + cr_ == 0 && ct + cb == 0) {
        DrawPiece(cr, image, Piece{sx, sy, sw, sh, dx, dy, dw, dh}, alpha, spec.xtiled, spec.ytiled);
        return;
    }
    // Corners keep their size (scaled with the window) while the edges and the middle stretch.
    int scale = manager != nullptr ? manager->GetDPIScale() : 100;
    double k = scale / 100.0;
    // Target corner sizes, e.g. a 4-pixel corner at 150% becomes 6 pixels.
    double dl = cl * k, dt = ct * k, dr = cr_ * k, db = cb * k;
    // Columns are left corner, middle, right corner: source x 0, width 30 and corners of 5 give
    // starts {0,5,25} and widths {5,20,5}.
    double sxs[3] = {sx, sx + cl, sx + sw - cr_},
           sws[3] = {static_cast<double>(cl), sw - cl - cr_, static_cast<double>(cr_)};
    double sys[3] = {sy, sy + ct, sy + sh - cb},
           shs[3] = {static_cast<double>(ct), sh - ct - cb, static_cast<double>(cb)};
    // Same split in the target: width 100 with corners of 6 gives widths {6,88,6}; a middle that
    // comes out zero or negative is skipped by DrawPiece.
    double dxs[3] = {dx, dx + dl, dx + dw - dr}, dws[3] = {dl, dw - dl - dr, dr};
    double dys[3] = {dy, dy + dt, dy + dh - db}, dhs[3] = {dt, dh - dt - db, db};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // A hole leaves the centre piece out, so only the frame is drawn.
            if (row == 1 && col == 1 && spec.hole) continue;
            // Only the centre piece tiles; the edge pieces always stretch.
            bool middle = row == 1 && col == 1;
            DrawPiece(cr, image, Piece{sxs[col], sys[row], sws[col], shs[row], dxs[col], dys[row], dws[col], dhs[row]},
                      alpha, middle && spec.xtiled, middle && spec.ytiled);
        }
    }
}

// False when the attribute does not parse, the picture does not load, or the clamped source part
// is empty.
bool Prepare(const CDuiString& attribute, TImageSpec* spec, cairo_surface_t** image, RECT* source)
{
    if (!ParseImageSpec(attribute, spec)) return false;
    *image = UiLoadImage(spec->file);
    if (*image == nullptr) return false;
    LONG w = cairo_image_surface_get_width(*image), h = cairo_image_surface_get_height(*image);
    // Without a source in the attribute the whole picture is used.
    RECT s = spec->hasSource ? spec->source : RECT{0, 0, w, h};
    s.left = std::max<LONG>(0, std::min(s.left, w));
    s.top = std::max<LONG>(0, std::min(s.top, h));
    // A right or bottom of 0 or less means the picture's edge: a 64-wide picture with source left
    // 10, right 0 uses 10..64.
    s.right = std::max(s.left, std::min(s.right <= 0 ? w : s.right, w));
    s.bottom = std::max(s.top, std::min(s.bottom <= 0 ? h : s.bottom, h));
    *source = s;
    return s.right > s.left && s.bottom > s.top;
}

} // namespace

// False only when Prepare fails; an empty target still counts as drawn.
bool UiDrawImage(cairo_t* cr, CPaintManagerUI* manager, const RECT& control, const CDuiString& attribute)
{
    TImageSpec spec;
    cairo_surface_t* image = nullptr;
    RECT source;
    if (!Prepare(attribute, &spec, &image, &source)) return false;
    RECT dest = control;
    if (spec.hasDest) {
        // The dest offsets are in unscaled units and are scaled by the manager when there is one.
        auto scaled = [manager](LONG v) { return manager != nullptr ? manager->ScaleValue(v) : v; };
        dest = RECT{control.left + scaled(spec.dest.left), control.top + scaled(spec.dest.top),
                    control.left + scaled(spec.dest.right), control.top + scaled(spec.dest.bottom)};
        // The target is limited to the control only on its right and bottom.
        dest.right = std::min(dest.right, control.right);
        dest.bottom = std::min(dest.bottom, control.bottom);
    }
    if (dest.right <= dest.left || dest.bottom <= dest.top) return true;
    DrawSpec(cr, manager, image, spec, dest, source);
    return true;
}

bool UiDrawImageAt(cairo_t* cr, CPaintManagerUI* manager, const RECT& dest, const CDuiString& attribute,
                   const RECT* cropOf)
{
    TImageSpec spec;
    cairo_surface_t* image = nullptr;
    RECT source;
    if (!Prepare(attribute, &spec, &image, &source)) return false;
    if (dest.right <= dest.left || dest.bottom <= dest.top) return true;
    if (cropOf != nullptr) {
        // The source maps onto the whole of *cropOf; only the part under dest is drawn.
        double fx = static_cast<double>(source.right - source.left) / std::max<LONG>(1, cropOf->right - cropOf->left);
        double fy = static_cast<double>(source.bottom - source.top) / std::max<LONG>(1, cropOf->bottom - cropOf->top);
        // E.g. a source 100 wide mapped onto a cropOf 0..200 with dest 50..150: factor 0.5 gives
        // left 25 (truncated) and right 75 (rounded).
        RECT cropped{source.left + static_cast<LONG>((dest.left - cropOf->left) * fx),
                     source.top + static_cast<LONG>((dest.top - cropOf->top) * fy),
                     source.left + static_cast<LONG>((dest.right - cropOf->left) * fx + 0.5),
                     source.top + static_cast<LONG>((dest.bottom - cropOf->top) * fy + 0.5)};
        // The cropped part stays at least one pixel wide and high and within the source's right
        // and bottom.
        cropped.right = std::max(cropped.left + 1, std::min(cropped.right, source.right));
        cropped.bottom = std::max(cropped.top + 1, std::min(cropped.bottom, source.bottom));
        source = cropped;
    }
    DrawSpec(cr, manager, image, spec, dest, source);
    return true;
}

} // namespace DuiLib
