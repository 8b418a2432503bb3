#pragma once
#include "UIDefine.h"

typedef struct _cairo cairo_t;

namespace DuiLib {

// What one paint pass drew.
struct TPaintStats {
    // Controls (containers included) that had a part inside the painted area.
    int controls = 0;
};

// Paints control and everything inside it into cr (window coordinates), limited to clip,
// as the toolkit draws it: background colour and picture, state pictures, text, border,
// then the children clipped to the container. UI thread of the control's window.
void UiPaintControl(cairo_t* cr, CControlUI* control, const RECT& clip, TPaintStats* stats = nullptr);

} // namespace DuiLib
