#pragma once
#include "UIDefine.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

// Decodes PNG or JPEG bytes into a premultiplied ARGB surface that the caller owns;
// null when the bytes are no picture SDL2_image reads.
cairo_surface_t* UiDecodeImage(const std::string& bytes);

// The picture a layout names, decoded once and kept for the whole process: first from
// the kit's resource source (skin id or path), else as a file (Windows form such as
// "C:\x\bg.jpg", or a Linux path), re-read when the file changes. The surface stays
// owned by the cache; null when the picture cannot be read or decoded. Any thread.
cairo_surface_t* UiLoadImage(const CDuiString& name);

// Forgets every decoded picture (tests, and a skin that was replaced).
void UiClearImageCache();

} // namespace DuiLib
