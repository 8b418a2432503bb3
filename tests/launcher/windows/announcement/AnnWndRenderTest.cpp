#include <UiGolden.h>
#include <UiRender.h>
#include <cairo.h>

#include "AnnWndFixture.h"

using namespace DuiLib;

namespace {

class AnnWndRenderTest : public CAnnWndTest {};

// The part rc of surface, as a surface of its own.
cairo_surface_t* Crop(cairo_surface_t* surface, const RECT& rc)
{
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rc.right - rc.left, rc.bottom - rc.top);
    cairo_t* cr = cairo_create(part);
    cairo_set_source_surface(cr, surface, -rc.left, -rc.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    return part;
}

} // namespace

// The panel with two banners (the first on show, its dot lit) over two news tabs, the
// first selected, drawn as the presenter draws the main window.
TEST_F(AnnWndRenderTest, PanelMatchesItsGoldenRender)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0)},
             {Tab("News", "t0", 3), Tab("Events", "t1", 2), Tab("Updates", "t2", 1)});
    cairo_surface_t* render = UiRenderManager(Window()->GetPaintManager());
    ASSERT_NE(nullptr, render);
    cairo_surface_t* panel = Crop(render, Panel()->GetPos());
    EXPECT_TRUE(MatchesGolden(panel, "AnnWnd_panel"));
    cairo_surface_destroy(panel);
    cairo_surface_destroy(render);
}
