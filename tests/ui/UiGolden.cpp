/*
 * Compares a cairo render with a stored PNG golden and returns a gtest assertion result. The
 * golden is read from disk and repainted into ARGB32 by AsArgb, so that both surfaces can be read
 * through PixelAt, which gives unpremultiplied 0xAARRGGBB. The sizes are compared first. Then, in
 * a single pass, each pixel's largest channel difference is tested against the tolerance while a
 * diff picture is filled in. Files go to the output folder only when the match fails, or to the
 * golden folder when UI_UPDATE_GOLDENS is 1.
 */
#include "UiGolden.h"

#include <cairo.h>
#include <cstdlib>
#include <filesystem>

namespace {

// cairo stores colour premultiplied by alpha, so each colour channel is scaled back by 255/alpha.
// Example: 0x80400000 has a=128 and r=64*255/128=127, giving 0x807F0000. A fully transparent pixel
// has no colour, so it becomes 0. An opaque one is already plain.
uint32_t Unpremultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 0 || a == 255) return a == 0 ? 0 : p;
    // Integer division truncates. A stored colour above its alpha would come out over 255, hence
    // the clamps below.
    uint32_t r = ((p >> 16) & 0xFF) * 255 / a, g = ((p >> 8) & 0xFF) * 255 / a, b = (p & 0xFF) * 255 / a;
    return (a << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

// Shift 0 is blue, 8 green, 16 red and 24 alpha.
int Channel(uint32_t p, int shift)
{
    return static_cast<int>((p >> shift) & 0xFF);
}

// A surface in ARGB32, whatever format it was read in; the caller destroys it.
cairo_surface_t* AsArgb(cairo_surface_t* in)
{
    int w = cairo_image_surface_get_width(in), h = cairo_image_surface_get_height(in);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    // SOURCE copies every pixel, alpha included, instead of blending it over the new surface. Any
    // format the PNG loaded as (RGB24, for instance) is converted to ARGB32 this way.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, in, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushed so the painted pixels are in the image data before PixelAt reads it raw.
    cairo_surface_flush(out);
    return out;
}

} // namespace

uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart, and the stride may be wider than 4*width.
    uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
    // RGB24 leaves the top byte unspecified, so the pixel is forced opaque.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) return p | 0xFF000000u;
    return Unpremultiply(p);
}

::testing::AssertionResult MatchesGolden(cairo_surface_t* actual, const std::string& name)
{
    namespace fs = std::filesystem;
    if (actual == nullptr) return ::testing::AssertionFailure() << "no render of " << name;
    fs::path golden = fs::path(UI_RENDER_DATA) / "golden" / (name + ".png");
    fs::path out = fs::path(UI_RENDER_OUT);
    fs::create_directories(out);
    const char* update = std::getenv("UI_UPDATE_GOLDENS");
    // Only the exact value "1" rewrites. Nothing is compared in that case.
    if (update != nullptr && std::string(update) == "1") {
        cairo_surface_write_to_png(actual, golden.c_str());
        return ::testing::AssertionSuccess() << "golden rewritten";
    }
    cairo_surface_t* read = cairo_image_surface_create_from_png(golden.c_str());
    // A missing or unreadable PNG still returns a surface, in an error state, which must be
    // destroyed. The render is saved so it can be inspected or promoted.
    if (cairo_surface_status(read) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(read);
        cairo_surface_write_to_png(actual, (out / (name + ".actual.png")).c_str());
        return ::testing::AssertionFailure() << "no golden " << golden << " (set UI_UPDATE_GOLDENS=1 to write it)";
    }
    cairo_surface_t* expected = AsArgb(read);
    cairo_surface_destroy(read);
    int w = cairo_image_surface_get_width(actual), h = cairo_image_surface_get_height(actual);
    // Checked before the pixel loop, since PixelAt reads by coordinate with no bounds check.
    if (w != cairo_image_surface_get_width(expected) || h != cairo_image_surface_get_height(expected)) {
        cairo_surface_write_to_png(actual, (out / (name + ".actual.png")).c_str());
        int ew = cairo_image_surface_get_width(expected), eh = cairo_image_surface_get_height(expected);
        cairo_surface_destroy(expected);
        return ::testing::AssertionFailure() << name << ": size " << w << "x" << h << ", golden " << ew << "x" << eh;
    }
    cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* diffData = cairo_image_surface_get_data(diff);
    int diffStride = cairo_image_surface_get_stride(diff);
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(diffData + static_cast<size_t>(y) * diffStride);
        for (int x = 0; x < w; ++x) {
            uint32_t a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
            int off = 0;
            // Alpha counts like any colour channel. The largest of the four decides the pixel.
            for (int shift : {0, 8, 16, 24}) off = std::max(off, std::abs(Channel(a, shift) - Channel(e, shift)));
            worst = std::max(worst, off);
            if (off > kGoldenChannelTolerance) {
                ++differing;
                row[x] = 0xFFFF0000u;
            } else {
                uint32_t grey = (Channel(a, 16) + Channel(a, 8) + Channel(a, 0)) / 3;
                // Maps the average 0..255 onto 192..255, so red marks stand out over a pale copy.
                // An average of 100 gives 192+25=217.
                grey = 192 + grey / 4;
                row[x] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
            }
        }
    }
    cairo_surface_mark_dirty(diff);
    cairo_surface_destroy(expected);
    // An 800x600 render has 480000 pixels, and a share of 0.005 lets up to 2400 of them differ and
    // still pass.
    double share = static_cast<double>(differing) / (static_cast<double>(w) * h);
    if (share <= kGoldenMaxDifferingShare) {
        cairo_surface_destroy(diff);
        return ::testing::AssertionSuccess();
    }
    fs::path actualPath = out / (name + ".actual.png"), diffPath = out / (name + ".diff.png");
    cairo_surface_write_to_png(actual, actualPath.c_str());
    cairo_surface_write_to_png(diff, diffPath.c_str());
    cairo_surface_destroy(diff);
    return ::testing::AssertionFailure() << name << ": " << differing << " of " << (w * h)
                                         << " pixels differ (worst channel off by " << worst << "); see " << actualPath
                                         << " and " << diffPath;
}
