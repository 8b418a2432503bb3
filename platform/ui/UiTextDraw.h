#pragma once
#include "UIDefine.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace DuiLib {

// Lines wrap at the rectangle's width (labels with "wordbreak", rich edits).
#define DT_WORDBREAK 0x00000010u

// Sets cr's source to an ARGB colour; text and borders ignore the alpha, as GDI does.
void UiSetColor(cairo_t* cr, DWORD argb, bool opaque);

// Fits layout to rc as a DT_ style asks: one line clipped at the edge, one line cut with
// an ellipsis, or lines wrapped at the width. Then says where its top-left goes for the
// style's horizontal and vertical alignment.
void UiFitTextLayout(PangoLayout* layout, const RECT& rc, UINT style);
void UiPlaceTextLayout(PangoLayout* layout, const RECT& rc, UINT style, double* x, double* y);

// Draws layout with its top-left at (x, y) in colour, clipped to clip.
void UiShowTextLayout(cairo_t* cr, PangoLayout* layout, const RECT& clip, double x, double y, DWORD color);

// Where text in font id lands when UiDrawText draws it into rc with style: the ink and
// the logical rectangle of the fitted layout in window pixels (the ink may reach past rc,
// where drawing clips it). For checks that every text of a layout fits its control.
void UiMeasureText(CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, int fontId, UINT style, RECT* ink,
                   RECT* logical);

// The room text in font id takes when UiDrawText draws it unwrapped and uncut: the logical
// extent of its layout in window pixels, one line per line break unless style has
// DT_SINGLELINE. The same with and without a display. Sizes are kept per thread, as layouts
// ask for the same texts again and again.
SIZE UiTextExtent(CPaintManagerUI* manager, const CDuiString& text, int fontId, UINT style);

// Draws text in font id and colour into rc, clipped to it.
void UiDrawText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const CDuiString& text, DWORD color, int fontId,
                UINT style);

} // namespace DuiLib
