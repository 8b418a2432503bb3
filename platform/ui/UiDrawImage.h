#pragma once
#include "UIDefine.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

// Draws the picture that an image attribute names into a control's rectangle (window
// coordinates): its source part, at its dest (scaled by the window's DPI), with its
// corners kept unstretched (nine-slice), tiled or faded as the attribute says. False
// when the attribute names no picture that can be read.
bool UiDrawImage(cairo_t* cr, CPaintManagerUI* manager, const RECT& control, const CDuiString& attribute);

// The same with the attribute's dest replaced by an explicit rectangle in window
// coordinates (a progress bar's filled part, a slider's thumb); crop keeps the source
// part that falls into dest instead of stretching the whole source into it.
bool UiDrawImageAt(cairo_t* cr, CPaintManagerUI* manager, const RECT& dest, const CDuiString& attribute,
                   const RECT* cropOf = nullptr);

} // namespace DuiLib
