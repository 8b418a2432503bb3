#pragma once
#include <cairo.h>

namespace DuiLib {

// An image surface of width x height in format, cleared to transparent black, that the
// caller owns (cairo_surface_destroy frees its pixels too). A large one (a window's back
// buffer, a full-window picture) keeps its pixels on huge pages where the system offers
// them: first touching a fresh buffer page by page costs tens of milliseconds, which a
// window's first frame would otherwise wait for. An error surface when cairo cannot make it.
cairo_surface_t* UiCreatePixelSurface(cairo_format_t format, int width, int height);

// A surface in format over the same pixels as surface, which it takes over (the caller's
// reference passes to the new surface); for a picture found to be opaque after decoding.
cairo_surface_t* UiRetagPixelSurface(cairo_surface_t* surface, cairo_format_t format);

} // namespace DuiLib
