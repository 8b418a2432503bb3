#pragma once
#include "UIDefine.h"

typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

// The picture of the program's icon resource id (an icon group, type 14, laid out as an
// .ico file): its largest image, decoded into a premultiplied ARGB surface that the
// caller owns. Null when the program has no such resource or none of its images is a
// PNG or BMP picture that decodes. Any thread.
cairo_surface_t* UiLoadIconResource(UINT id);

} // namespace DuiLib
