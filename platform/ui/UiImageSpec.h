#pragma once
#include "UIDefine.h"

namespace DuiLib {

// One picture attribute as layouts write it: a bare file name, or key='value' pairs
// (file or res, source, corner, dest, fade, xtiled, ytiled, hole). Rectangles are in the
// picture's pixels (source, corner) or relative to the control's top-left (dest); an
// empty rectangle means "all of it".
struct TImageSpec {
    CDuiString file;
    RECT source{0, 0, 0, 0};
    RECT corner{0, 0, 0, 0};
    RECT dest{0, 0, 0, 0};
    bool hasSource = false;
    bool hasDest = false;
    int fade = 255;
    bool xtiled = false;
    bool ytiled = false;
    // With corners: the middle stays undrawn.
    bool hole = false;
};

// The picture an attribute names; false when it names none (empty text or no file).
bool ParseImageSpec(const CDuiString& text, TImageSpec* spec);

} // namespace DuiLib
