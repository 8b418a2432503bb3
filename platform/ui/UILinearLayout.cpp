/*
 * Places a container's visible, non-floating children one after another along one axis. LayOutLine
 * first sums the fixed lengths and paddings so that the leftover can be shared among children
 * whose estimated length is 0. It then fixes each child's final length, aligns the whole block on
 * the main axis, and places every child, sizing and aligning it on the cross axis. Axis lets one
 * body of code serve both directions by swapping width and height.
 */
#include "UILinearLayout.h"

#include <algorithm>

namespace DuiLib {

namespace {

// The two axes of a line: "main" runs along it, "cross" across it.
struct Axis {
    // For a vertical line main means height and cross means width; for a horizontal line it is the
    // other way round.
    bool vertical;
    LONG Main(SIZE s) const { return vertical ? s.cy : s.cx; }
    LONG Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
    LONG MainBefore(RECT r) const { return vertical ? r.top : r.left; }
    LONG MainAfter(RECT r) const { return vertical ? r.bottom : r.right; }
    LONG CrossBefore(RECT r) const { return vertical ? r.left : r.top; }
    LONG CrossAfter(RECT r) const { return vertical ? r.right : r.bottom; }
    LONG MinMain(CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
    LONG MaxMain(CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
    LONG MinCross(CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
    LONG MaxCross(CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
    SIZE Make(LONG main, LONG cross) const { return vertical ? SIZE{cross, main} : SIZE{main, cross}; }
};

LONG Clamp(LONG v, LONG lo, LONG hi)
{
    // A max below the min yields the min: Clamp(50, 30, 10) gives 30.
    if (hi < lo) hi = lo;
    return std::max(lo, std::min(v, hi));
}

} // namespace

int LayOutLine(CContainerUI* container, const std::vector<CControlUI*>& items, RECT area, SIZE scroll, bool vertical)
{
    Axis ax{vertical};
    SIZE avail{area.right - area.left, area.bottom - area.top};
    LONG availMain = ax.Main(avail), availCross = ax.Cross(avail);
    int childPadding = container->GetChildPadding();

    std::vector<CControlUI*> line;
    for (CControlUI* item : items) {
        if (item->IsVisible() && !item->IsFloat()) line.push_back(item);
    }
    LONG fixed = 0;
    int adjustables = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        CControlUI* item = line[i];
        RECT pad = item->GetPadding();
        SIZE sz = item->EstimateSize(avail);
        LONG main = ax.Main(sz);
        // An estimated length of 0 marks a child that takes an equal share of what the fixed
        // children leave.
        if (main == 0) {
            ++adjustables;
        } else {
            fixed += Clamp(main, ax.MinMain(item), ax.MaxMain(item));
        }
        fixed += ax.MainBefore(pad) + ax.MainAfter(pad);
        if (i > 0) fixed += childPadding;
    }
    // The leftover is split evenly and what the division drops goes to the last adjustable child:
    // 100 px, 39 fixed and 3 adjustables give 20, 20 and 21.
    LONG expand = adjustables > 0 ? std::max<LONG>(0, (availMain - fixed) / adjustables) : 0;
    LONG remainder = adjustables > 0 ? std::max<LONG>(0, availMain - fixed - expand * adjustables) : 0;

    // First the lengths, so that the block can be aligned before it is placed.
    std::vector<LONG> lengths;
    LONG needed = 0;
    int seenAdjustables = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        CControlUI* item = line[i];
        RECT pad = item->GetPadding();
        // This pass relies on EstimateSize returning the same size as in the first pass.
        LONG main = ax.Main(item->EstimateSize(avail));
        if (main == 0) {
            ++seenAdjustables;
            main = expand + (seenAdjustables == adjustables ? remainder : 0);
        }
        // Clamping here can make needed differ from availMain even when there are adjustables.
        main = Clamp(main, ax.MinMain(item), ax.MaxMain(item));
        lengths.push_back(main);
        needed += main + ax.MainBefore(pad) + ax.MainAfter(pad) + (i > 0 ? childPadding : 0);
    }

    UINT crossAlign = vertical ? container->GetChildAlign() : container->GetChildVAlign();
    UINT mainAlign = vertical ? container->GetChildVAlign() : container->GetChildAlign();
    LONG cursor = ax.MainBefore(area);
    // Alignment applies only when the line is shorter than the area; a longer line starts at the
    // area's edge and relies on the scroll offset.
    if (needed < availMain) {
        if ((mainAlign & (DT_CENTER | DT_VCENTER)) != 0)
            cursor += (availMain - needed) / 2;
        else if ((mainAlign & (DT_RIGHT | DT_BOTTOM)) != 0)
            cursor += availMain - needed;
    }
    cursor -= vertical ? scroll.cy : scroll.cx;
    LONG crossScroll = vertical ? scroll.cx : scroll.cy;

    for (size_t i = 0; i < line.size(); ++i) {
        CControlUI* item = line[i];
        RECT pad = item->GetPadding();
        SIZE sz = item->EstimateSize(avail);
        LONG crossRoom = availCross - ax.CrossBefore(pad) - ax.CrossAfter(pad);
        // A child with no cross size fills the room between its paddings; otherwise it keeps its
        // own size, capped at that room.
        LONG cross = ax.Cross(sz) > 0 ? std::min(ax.Cross(sz), crossRoom) : crossRoom;
        cross = Clamp(cross, ax.MinCross(item), ax.MaxCross(item));
        LONG crossStart = ax.CrossBefore(area) + ax.CrossBefore(pad) - crossScroll;
        if ((crossAlign & (DT_CENTER | DT_VCENTER)) != 0)
            crossStart += (crossRoom - cross) / 2;
        else if ((crossAlign & (DT_RIGHT | DT_BOTTOM)) != 0)
            crossStart += crossRoom - cross;
        if (i > 0) cursor += childPadding;
        cursor += ax.MainBefore(pad);
        RECT rc = vertical ? RECT{crossStart, cursor, crossStart + cross, cursor + lengths[i]}
                           : RECT{cursor, crossStart, cursor + lengths[i], crossStart + cross};
        item->SetPos(rc, false);
        cursor += lengths[i] + ax.MainAfter(pad);
    }
    // needed can exceed the area's length when the children do not fit.
    return static_cast<int>(needed);
}

} // namespace DuiLib
