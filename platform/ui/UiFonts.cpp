/*
 * Builds the Pango objects that the kit draws and measures text with. A font description comes
 * from a window's font table. A layout comes on a cairo context with fixed rendering options, a
 * guessed language, that font and the text in UTF-8.
 */
#include "UiFonts.h"

#include "CPaintManagerUI.h"
#include "UiText.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {

const char* const kUiFontFamilies = "Noto Sans,Noto Sans CJK SC,Noto Sans Thai,sans-serif";

namespace {

// Answers for the first kana or hangul character in text order, so mixed text takes the language
// of whichever comes first; Han characters alone give no guess, and null leaves the context's
// language as it was.
const char* GuessLanguage(const CDuiString& text)
{
    for (wchar_t c : text) {
        uint32_t u = static_cast<uint32_t>(c);
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF)) return "ja";
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F)) return "ko";
    }
    return nullptr;
}

} // namespace

PangoFontDescription* UiCreateFontDescription(CPaintManagerUI* manager, int fontId)
{
    CPaintManagerUI::TFontInfo font;
    if (manager != nullptr) font = manager->GetFontInfo(fontId);
    int size = manager != nullptr ? manager->ScaleValue(font.size) : font.size;
    // A scaled size of zero or less falls back to 12 pixels.
    if (size <= 0) size = 12;
    PangoFontDescription* description = pango_font_description_from_string(kUiFontFamilies);
    // Absolute size is in device pixels times PANGO_SCALE, so size 12 gives 12 * 1024 units,
    // whatever resolution Pango assumes.
    pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);
    pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

PangoLayout* UiCreateTextLayout(cairo_t* cr, CPaintManagerUI* manager, int fontId, const CDuiString& text)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    if (const char* language = GuessLanguage(text)) {
        pango_context_set_language(context, pango_language_from_string(language));
    }
    // Tells the layout that its context changed, so the font options and language set above apply
    // to it.
    pango_layout_context_changed(layout);
    PangoFontDescription* description = UiCreateFontDescription(manager, fontId);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    std::string utf8 = UiToUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // The window font's underline becomes one attribute over the whole text.
    if (manager != nullptr && manager->GetFontInfo(fontId).underline) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    return layout;
}

int UiCountUnknownGlyphs(CPaintManagerUI* manager, int fontId, const CDuiString& text)
{
    // A 1x1 scratch surface only supplies a cairo context; nothing is drawn, and the count comes
    // from laying the text out.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = UiCreateTextLayout(cr, manager, fontId, text);
    int unknown = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return unknown;
}

} // namespace DuiLib
