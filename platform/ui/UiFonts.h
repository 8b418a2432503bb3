#pragma once
#include "UIDefine.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace DuiLib {

// The faces the presenter draws text with, whatever family a layout names (the layouts
// name Windows faces): Noto Sans, with Noto Sans CJK and Noto Sans Thai for the scripts it
// lacks, so that every language of the skin shows real glyphs on every machine alike.
extern const char* const kUiFontFamilies;

// The description of font id of a window: the layout's pixel size scaled by the window's
// DPI, bold, italic. The caller frees it with pango_font_description_free.
PangoFontDescription* UiCreateFontDescription(CPaintManagerUI* manager, int fontId);

// A layout on cr with the kit's fixed font options (grey anti-aliasing, slight hinting,
// unhinted metrics), so renders do not depend on the user's font settings; text in UTF-8
// and the language guessed from it (kana: Japanese, hangul: Korean). The caller frees it
// with g_object_unref.
PangoLayout* UiCreateTextLayout(cairo_t* cr, CPaintManagerUI* manager, int fontId, const CDuiString& text);

// How many characters of text font id draws as "unknown glyph" boxes.
int UiCountUnknownGlyphs(CPaintManagerUI* manager, int fontId, const CDuiString& text);

} // namespace DuiLib
