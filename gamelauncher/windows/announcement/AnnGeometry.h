#pragma once
#include <UIlib.h>

// Whether pt lies inside rc (the right and bottom edges are outside), as Win32's
// PtInRect answers.
inline bool PointInRect(const RECT& rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
