#pragma once
#include "CControlUI.h"

typedef struct _cairo cairo_t;

// The painter's pieces shared by its source files.
namespace DuiLib {
namespace paint {

// A colour attribute of the control; false when it has none.
bool ColorAttr(CControlUI* control, const wchar_t* name, DWORD* color);
DWORD ColorAttrOr(CControlUI* control, const wchar_t* name, DWORD fallback);
// The text colour a window uses where a control names none.
DWORD DefaultTextColor(CControlUI* control);
// Draws the first of the named picture attributes that the control has and can be read.
bool DrawFirstImage(cairo_t* cr, CControlUI* control, std::initializer_list<const wchar_t*> names);
void FillColor(cairo_t* cr, const RECT& rc, DWORD color);
RECT Deflate(const RECT& rc, const RECT& by);
bool Intersect(const RECT& a, const RECT& b, RECT* out);
// A label's text style with the layout's "valign", "align" and "wordbreak" words applied.
UINT TextStyleOf(CControlUI* control, UINT base);
int FontAttrOr(CControlUI* control, const wchar_t* name, int fallback);

// The kinds' own parts, after the background and before the border.
void PaintLabelKinds(cairo_t* cr, CControlUI* control);
void PaintRichEdit(cairo_t* cr, CControlUI* control);
void PaintCombo(cairo_t* cr, CControlUI* control);
void PaintListItem(cairo_t* cr, CControlUI* control);
void PaintScrollBars(cairo_t* cr, CControlUI* container);

} // namespace paint
} // namespace DuiLib
