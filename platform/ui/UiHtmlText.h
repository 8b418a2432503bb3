#pragma once
#include "UIDefine.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace DuiLib {

// Where link number index of a drawn markup text lies (window coordinates); a link that
// wraps has one area per line.
struct TLinkArea {
    int index;
    RECT rc;
};

// Draws the kit's markup into rc: <b>, <i>, <u>, <c #color>, <f font-id>, <a content>
// links in the window's link colour (its hover colour for link hotLink), <n> and <p> line
// breaks. links, when given, receives the area of every link.
void UiDrawHtmlText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const CDuiString& markup, DWORD color,
                    int fontId, UINT style, std::vector<TLinkArea>* links = nullptr, int hotLink = -1);

} // namespace DuiLib
