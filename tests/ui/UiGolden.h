#pragma once
#include <gtest/gtest.h>

#include <string>

typedef struct _cairo_surface cairo_surface_t;

// Golden pictures of the presenter's renders, kept in UiRender/golden/NAME.png.
// A pixel differs when one of its channels (alpha included) is off by more than
// kGoldenChannelTolerance; a render matches when at most kGoldenMaxDifferingShare of its
// pixels differ (room for anti-aliasing of another cairo, pango or freetype build).
// On a mismatch the render and a diff picture (differing pixels red over a pale copy)
// go to UI_RENDER_OUT as NAME.actual.png and NAME.diff.png.
// UI_UPDATE_GOLDENS=1 in the environment writes the render as the new golden instead.
constexpr int kGoldenChannelTolerance = 48;
constexpr double kGoldenMaxDifferingShare = 0.005;

::testing::AssertionResult MatchesGolden(cairo_surface_t* actual, const std::string& name);

// The pixel (x, y) of an ARGB32 surface as 0xAARRGGBB, unpremultiplied.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y);
