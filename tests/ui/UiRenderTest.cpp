/*
 * Renders fixture layouts from the UiRender folder and checks each render against golden images
 * and against single pixels at controls' positions. The renders cover pictures, control states,
 * lists, rich-edit selection, the dimming overlay, HTML links, and Asian and Thai text. Other
 * tests check that every skin language table draws without unknown glyphs and that a window can be
 * written as a PNG file. They also check that UiDecodeImage decodes PNGs of several sizes and
 * channel layouts and rejects damaged ones, using PNGs built in memory with cairo. The fixture
 * clears the image cache around each test and renders only after the driver has pumped the window
 * idle.
 */
#include "CComboUI.h"
#include "CRichEditUI.h"
#include "UiFonts.h"
#include "UiGolden.h"
#include "UiImageLoader.h"
#include "UiRender.h"
#include "UiRenderFixture.h"
#include "UiText.h"

#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <tuple>

using namespace DuiLib;

namespace {

class UiRender : public ::testing::Test {
protected:
    void SetUp() override { UiClearImageCache(); }
    void TearDown() override { UiClearImageCache(); }

    // The render of a window after the driver let it settle.
    cairo_surface_t* Render(CXmlWindow& window)
    {
        // The window is pumped idle first, so messages queued by earlier steps are handled before
        // the picture is taken.
        driver.PumpUntilIdle();
        return UiRenderManager(window.GetPaintManager());
    }

    CUITestDriver driver;
    CFixtureResources resources;
};

// The destructor frees the render even when an ASSERT leaves the test early.
struct SurfaceHolder {
    cairo_surface_t* surface;
    ~SurfaceHolder() { cairo_surface_destroy(surface); }
};

TEST_F(UiRender, BackgroundsPicturesBordersAndTextMatchGolden)
{
    auto window = OpenFixtureWindow(L"basics");
    SurfaceHolder render{Render(*window)};
    EXPECT_TRUE(MatchesGolden(render.surface, "basics"));
    // The nine-slice keeps its 8-pixel red corners at every size and stretches the blue edges.
    RECT nine = window->GetPaintManager()->FindControl(L"nine")->GetPos();
    // Samples are taken 3 px inside two opposite corners, which lie within the 8-pixel corner, and
    // at the middle of the top and left edges.
    EXPECT_EQ(PixelAt(render.surface, nine.left + 3, nine.top + 3), 0xFFC03030u);
    EXPECT_EQ(PixelAt(render.surface, nine.right - 3, nine.bottom - 3), 0xFFC03030u);
    EXPECT_EQ(PixelAt(render.surface, (nine.left + nine.right) / 2, nine.top + 3), 0xFF3030C0u);
    EXPECT_EQ(PixelAt(render.surface, nine.left + 3, (nine.top + nine.bottom) / 2), 0xFF3030C0u);
    // A dest rectangle places the picture inside the control, over its colour.
    RECT dest = window->GetPaintManager()->FindControl(L"dest")->GetPos();
    // Measured from the control's corner, the test expects the control's colour at (5, 5) and the
    // picture's colour at (30, 25).
    EXPECT_EQ(PixelAt(render.surface, dest.left + 5, dest.top + 5), 0xFF808080u);
    EXPECT_EQ(PixelAt(render.surface, dest.left + 30, dest.top + 25), 0xFF22B04Au);
}

TEST_F(UiRender, ControlStatesMatchGolden)
{
    auto window = OpenFixtureWindow(L"controls");
    CPaintManagerUI* pm = window->GetPaintManager();
    // Positions are read only after pumping, so the hover and press points below land on laid-out
    // buttons.
    driver.PumpUntilIdle();
    RECT hot = pm->FindControl(L"btn_hot")->GetPos();
    driver.MoveMouse(*window, hot.left + 5, hot.top + 5);
    RECT pushed = pm->FindControl(L"btn_pushed")->GetPos();
    // A press with no release keeps btn_pushed down while the window is rendered.
    driver.PostAndPump(*window, WM_LBUTTONDOWN, 0, MAKELPARAM(pushed.left + 5, pushed.top + 5));
    ASSERT_TRUE(driver.SelectItem(*window, L"combo", 1));
    ASSERT_TRUE(driver.Focus(*window, L"edit"));
    SurfaceHolder render{Render(*window)};
    EXPECT_TRUE(MatchesGolden(render.surface, "controls"));
    // Returns the pixel of this render at an offset from the named control's top-left corner.
    auto at = [&](const wchar_t* name, int dx, int dy) {
        RECT rc = pm->FindControl(name)->GetPos();
        return PixelAt(render.surface, rc.left + dx, rc.top + dy);
    };
    EXPECT_EQ(at(L"btn_normal", 4, 4), 0xFF2F6FD8u);
    EXPECT_EQ(at(L"btn_hot", 4, 4), 0xFF22B04Au);
    EXPECT_EQ(at(L"btn_pushed", 4, 4), 0xFF14306Au);
    EXPECT_EQ(at(L"btn_disabled", 4, 4), 0xFF9A9A9Au);
    // The progress shows 40 % of its fore picture, cropped rather than squeezed.
    RECT progress = pm->FindControl(L"progress")->GetPos();
    int width = progress.right - progress.left;
    // Sampling at 30 % must hit the fore picture and sampling at 50 % must not. For a 200 px bar,
    // x 60 is inside the 80 px fore part and x 100 is past it.
    EXPECT_NE(at(L"progress", width * 30 / 100, 5), 0xFF303030u);
    EXPECT_EQ(at(L"progress", width * 50 / 100, 5), 0xFF303030u);
}

TEST_F(UiRender, TextListsAndOverlayMatchGolden)
{
    auto window = OpenFixtureWindow(L"content");
    CPaintManagerUI* pm = window->GetPaintManager();
    ASSERT_TRUE(driver.SelectItem(*window, L"list", 1));
    ASSERT_TRUE(driver.ScrollTo(*window, L"list", 0, 20));
    auto* rich = static_cast<CRichEditUI*>(pm->FindControl(L"rich"));
    // The selection of characters 2 to 6 is part of the golden picture.
    rich->SetSel(2, 6);
    SurfaceHolder plain{Render(*window)};
    EXPECT_TRUE(MatchesGolden(plain.surface, "content"));

    // The overlay dims everything under it to about half.
    RECT below = pm->FindControl(L"below")->GetPos();
    // The pixel is read before the overlay is shown, so it can be compared with the dimmed render.
    uint32_t before = PixelAt(plain.surface, below.left + 2, below.top + 2);
    pm->FindControl(L"plugin_wnd")->SetVisible(true);
    SurfaceHolder dimmed{Render(*window)};
    EXPECT_TRUE(MatchesGolden(dimmed.surface, "content_dimmed"));
    uint32_t after = PixelAt(dimmed.surface, below.left + 2, below.top + 2);
    // Only the low byte, which is blue in cairo's ARGB32, is compared, within 2 of half. For
    // example, 200 before allows 98 to 102 after.
    EXPECT_NEAR(static_cast<int>(after & 0xFF), static_cast<int>(before & 0xFF) / 2, 2);
}

TEST_F(UiRender, LinksOfHtmlTextAreWhereTheyAreDrawn)
{
    auto window = OpenFixtureWindow(L"content");
    CPaintManagerUI* pm = window->GetPaintManager();
    SurfaceHolder render{Render(*window)};
    auto* text = static_cast<CTextUI*>(pm->FindControl(L"html"));
    ASSERT_EQ(text->GetLinkCount(), 1);
    // The link is drawn in the window's link colour somewhere in the text's first line.
    RECT rc = text->GetPos();
    int linkPixels = 0;
    int firstX = -1;
    // The first 24 rows of the text are scanned.
    for (int y = rc.top; y < rc.top + 24; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            uint32_t p = PixelAt(render.surface, x, y);
            // A pixel counts as link-coloured when its blue byte is above 0x90 and its red byte is
            // below 0x40.
            if ((p & 0xFF) > 0x90 && ((p >> 16) & 0xFF) < 0x40) {
                ++linkPixels;
                if (firstX < 0 || x < firstX) firstX = x;
            }
        }
    }
    // More than 20 such pixels are required, so a few stray edge pixels cannot pass for a drawn
    // link.
    ASSERT_GT(linkPixels, 20);
    // A press and release there reaches the window as "link" 0.
    std::vector<std::wstring> links;
    window->onClick = nullptr;
    struct LinkSpy : INotifyUI {
        std::vector<WPARAM> seen;
        void Notify(TNotifyUI& msg) override
        {
            if (msg.sType == DUI_MSGTYPE_LINK) seen.push_back(msg.wParam);
        }
    } spy;
    pm->AddNotifier(&spy);
    // The middle of the first line is the fallback. The scan below moves y to the lowest
    // link-coloured row in the column 3 px right of the link's left edge.
    int y = rc.top + 12;
    for (int dy = 0; dy < 16; ++dy) {
        uint32_t p = PixelAt(render.surface, firstX + 3, rc.top + 4 + dy);
        if ((p & 0xFF) > 0x90 && ((p >> 16) & 0xFF) < 0x40) y = rc.top + 4 + dy;
    }
    driver.PostAndPump(*window, WM_LBUTTONDOWN, 0, MAKELPARAM(firstX + 3, y));
    driver.PostAndPump(*window, WM_LBUTTONUP, 0, MAKELPARAM(firstX + 3, y));
    // wParam is the link's index, so one notification with 0 is expected.
    EXPECT_EQ(spy.seen, std::vector<WPARAM>{0});
    // Elsewhere in the text a click is no link.
    driver.PostAndPump(*window, WM_LBUTTONDOWN, 0, MAKELPARAM(rc.left + 10, rc.bottom - 6));
    driver.PostAndPump(*window, WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 10, rc.bottom - 6));
    EXPECT_EQ(spy.seen.size(), 1u);
    // The spy is removed before it goes out of scope.
    pm->RemoveNotifier(&spy);
}

TEST_F(UiRender, AsianAndThaiTextsMatchGolden)
{
    auto window = OpenFixtureWindow(L"languages");
    SurfaceHolder render{Render(*window)};
    EXPECT_TRUE(MatchesGolden(render.surface, "languages"));
}

// Every text of every language table of the skin draws with real glyphs: no boxes.
TEST(UiRenderGlyphs, EveryLanguageTableHasNoUnknownGlyphs)
{
    namespace fs = std::filesystem;
    int tables = 0;
    // Only the .js files of the skin's lang folder are read, each parsed as JSON.
    for (const auto& entry : fs::directory_iterator(fs::path(UI_SKIN_DIR) / "lang")) {
        if (entry.path().extension() != ".js") continue;
        std::ifstream in(entry.path());
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << entry.path() << ": " << errors;
        ++tables;
        for (const std::string& key : root.getMemberNames()) {
            // Values that are not strings are skipped; each string is decoded from UTF-8 before
            // its glyphs are counted.
            if (!root[key].isString()) continue;
            std::wstring text = UiFromUtf8(root[key].asString());
            EXPECT_EQ(UiCountUnknownGlyphs(nullptr, -1, text), 0) << entry.path().filename() << " " << key;
        }
    }
    // Exactly 12 tables are expected, so a missing folder or file fails instead of passing with
    // nothing checked.
    EXPECT_EQ(tables, 12);
}

TEST(UiRenderGlyphs, CountsBoxesForCharactersNoFontHas)
{
    // A private-use character has no glyph in any font we ship.
    EXPECT_EQ(UiCountUnknownGlyphs(nullptr, -1, L"ok \xE000\xE001"), 2);
}

TEST_F(UiRender, WritesWindowAsPngFile)
{
    auto window = OpenFixtureWindow(L"basics");
    driver.PumpUntilIdle();
    std::string path = std::string(UI_RENDER_OUT) + "/written.png";
    std::filesystem::create_directories(UI_RENDER_OUT);
    // The old file is removed so the read below can only see this run's output.
    std::filesystem::remove(path);
    std::wstring error;
    ASSERT_TRUE(UiRenderWindowToPng(*window, UiFromUtf8(path), &error)) << UiToUtf8(error);
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 360);
    EXPECT_EQ(cairo_image_surface_get_height(read), 240);
    cairo_surface_destroy(read);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    // An unwritable path must fail and fill error, and a null window must fail too.
    EXPECT_FALSE(UiRenderWindowToPng(*window, L"/nonexistent-folder/x.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(UiRenderWindowToPng(nullptr, UiFromUtf8(path), &error));
}

TEST_F(UiRender, MissingOrDamagedPictureLeavesTheRestDrawn)
{
    // The layout is given inline. Its picture file does not exist, yet the control's colour must
    // still be drawn.
    resources.layouts[L"broken"] =
        "<Window size=\"40,20\"><Control bkcolor=\"#FF102030\" bkimage=\"file='nothere.png'\"/></Window>";
    auto window = OpenFixtureWindow(L"broken");
    SurfaceHolder render{Render(*window)};
    EXPECT_EQ(PixelAt(render.surface, 10, 10), 0xFF102030u);
    EXPECT_EQ(UiDecodeImage("not a picture"), nullptr);
    // These are the 8-byte PNG signature and two zero bytes. The length 10 is passed explicitly
    // because the literal contains NUL bytes.
    EXPECT_EQ(UiDecodeImage(std::string("\x89PNG\r\n\x1a\n\0\0", 10)), nullptr);
}

} // namespace

namespace {

// The surface written as a PNG; the surface is destroyed.
std::string EncodePngAndDestroy(cairo_surface_t* surface)
{
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            // cairo hands the PNG over in pieces, and each piece is appended to the string passed
            // as closure.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// A 4 x 4 PNG of one colour (ARGB, not premultiplied), with one pixel of another.
std::string PngOf(uint32_t colour, uint32_t odd)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    // Converts straight ARGB to cairo's premultiplied form. For example, 0x80FF0000 has a = 128
    // and red 255 x 128 / 255 = 128, giving 0x80800000, the value the translucent check expects.
    auto premultiplied = [](uint32_t p) {
        uint32_t a = p >> 24;
        return (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) |
               ((p & 0xFF) * a / 255);
    };
    // The surface is flushed before its pixels are written directly and marked dirty afterwards,
    // so cairo sees the new pixels.
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // cairo gives the stride in bytes; dividing by 4 indexes 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) data[y * stride + x] = premultiplied(x == 2 && y == 1 ? odd : colour);
    cairo_surface_mark_dirty(surface);
    return EncodePngAndDestroy(surface);
}

} // namespace

TEST(UiImageLoader, OpaquePicturesAreKeptWithoutAlphaAndOthersPremultiplied)
{
    // Every pixel is opaque, so the result must be RGB24. The top byte of an RGB24 pixel is
    // unused, so only 24 bits are compared.
    cairo_surface_t* opaque = UiDecodeImage(PngOf(0xFF204060u, 0xFFFFFFFFu));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(opaque), CAIRO_FORMAT_RGB24);
    const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(opaque));
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x204060u);
    cairo_surface_destroy(opaque);

    cairo_surface_t* translucent = UiDecodeImage(PngOf(0xFF204060u, 0x80FF0000u));
    ASSERT_NE(translucent, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(translucent), CAIRO_FORMAT_ARGB32);
    const int stride = cairo_image_surface_get_stride(translucent) / 4;
    pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(translucent));
    EXPECT_EQ(pixels[0], 0xFF204060u);
    // stride + 2 is the odd pixel at (2, 1).
    EXPECT_EQ(pixels[stride + 2], 0x80800000u);
    cairo_surface_destroy(translucent);
}

namespace {

// A width x height PNG written from a surface of format (RGB24 gives a PNG without an alpha
// channel), one colour with one odd pixel at (2, 1).
std::string PngSized(int width, int height, cairo_format_t format, uint32_t colour, uint32_t odd)
{
    // Values are stored as given, so callers pass colours already premultiplied.
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    cairo_surface_flush(surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) data[y * stride + x] = x == 2 && y == 1 ? odd : colour;
    cairo_surface_mark_dirty(surface);
    return EncodePngAndDestroy(surface);
}

} // namespace

// Small pictures and window-sized ones (whose pixels live apart from the heap) decode to
// the same colours, keep their size, and draw as they read.
TEST(UiImageLoader, PicturesOfEverySizeAndChannelLayoutDecodeAndDraw)
{
    struct Case {
        int width, height;
        cairo_format_t source;
        uint32_t colour, odd; // premultiplied, as cairo keeps them
        cairo_format_t decoded;
    } cases[] = {
        {4, 4, CAIRO_FORMAT_RGB24, 0xFF204060u, 0xFFFFFFFFu, CAIRO_FORMAT_RGB24},
        {1280, 720, CAIRO_FORMAT_RGB24, 0xFF204060u, 0xFFFFFFFFu, CAIRO_FORMAT_RGB24},
        {1280, 720, CAIRO_FORMAT_ARGB32, 0xFF204060u, 0xFF102030u, CAIRO_FORMAT_RGB24},
        {1280, 720, CAIRO_FORMAT_ARGB32, 0xFF204060u, 0x80800000u, CAIRO_FORMAT_ARGB32},
        {700, 400, CAIRO_FORMAT_ARGB32, 0x40100800u, 0x00000000u, CAIRO_FORMAT_ARGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " odd " + std::to_string(c.odd));
        cairo_surface_t* picture = UiDecodeImage(PngSized(c.width, c.height, c.source, c.colour, c.odd));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(cairo_image_surface_get_format(picture), c.decoded);
        ASSERT_EQ(cairo_image_surface_get_width(picture), c.width);
        ASSERT_EQ(cairo_image_surface_get_height(picture), c.height);
        // For RGB24 results the unused top byte is masked off.
        const uint32_t mask = c.decoded == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
        const int stride = cairo_image_surface_get_stride(picture) / 4;
        const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(picture));
        EXPECT_EQ(pixels[0] & mask, c.colour & mask);
        EXPECT_EQ(pixels[stride + 2] & mask, c.odd & mask);
        // The last pixel checks that the full width and height were decoded.
        EXPECT_EQ(pixels[(c.height - 1) * stride + c.width - 1] & mask, c.colour & mask);
        // Drawn over white, as a control draws it.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c.width, c.height);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(picture);
        cairo_surface_flush(target);
        const auto* drawn = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
        const int targetStride = cairo_image_surface_get_stride(target) / 4;
        // Applies a premultiplied pixel over white: each channel becomes c + (255 - a), capped at
        // 255. For example, 0x40100800 has a = 64 and gives 0xCFC7BF.
        auto over = [](uint32_t p) {
            const uint32_t a = p >> 24;
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8)
                out |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) + (255 - a)) << shift;
            return out;
        };
        for (auto [x, y, expected] :
             {std::tuple<int, int, uint32_t>{0, 0, c.colour}, {2, 1, c.odd}, {c.width - 1, c.height - 1, c.colour}}) {
            const uint32_t got = drawn[y * targetStride + x] & 0xFFFFFFu;
            const uint32_t want = over(expected);
            for (int shift = 0; shift < 24; shift += 8) {
                // One step of difference per channel is allowed for rounding in cairo's blending.
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
                    << x << "," << y;
            }
        }
        cairo_surface_destroy(target);
    }
}

TEST(UiImageLoader, TruncatedOrCorruptPicturesGiveNoSurface)
{
    const std::string whole = PngSized(1280, 720, CAIRO_FORMAT_ARGB32, 0xFF204060u, 0x80800000u);
    ASSERT_NE(whole.size(), 0u);
    // Cut inside the picture's data, cut inside its header, and its data overwritten.
    std::string corrupt = whole;
    // Every seventh byte is flipped, starting 60 bytes in and stopping 20 bytes before the end, so
    // the start and the end of the file stay intact.
    for (size_t i = 60; i < corrupt.size() - 20; i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    // Three inputs are tried: the first half of the file, its first 20 bytes, and the overwritten
    // copy.
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), whole.substr(0, 20), corrupt}) {
        EXPECT_EQ(UiDecodeImage(bytes), nullptr) << bytes.size() << " bytes";
    }
}
