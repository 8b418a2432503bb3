#pragma once
#include "CContainerUI.h"

namespace DuiLib {

// Lays the non-floating children of a container out in one line, along the vertical or the
// horizontal axis; returns the length the children need along that axis.
int LayOutLine(CContainerUI* container, const std::vector<CControlUI*>& items, RECT area, SIZE scroll, bool vertical);

} // namespace DuiLib
