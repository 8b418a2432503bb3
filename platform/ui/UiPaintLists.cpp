/*
 * Paints list items, combos and rich edits. PaintListItem draws an item's background from its
 * owning list's item attributes. PaintCombo draws the combo's state picture, or a drawn arrow when
 * no picture draws, followed by its current text. PaintRichEdit lays out wrapped text with Pango,
 * highlights the selection while focused, keeps the caret in view, and fills the vertical scroll
 * bar from rectangles the edit reports.
 */
#include "CComboUI.h"
#include "CPaintManagerUI.h"
#include "CRichEditUI.h"
#include "IListUI.h"
#include "UIParse.h"
#include "UiDrawImage.h"
#include "UiFonts.h"
#include "UiPaintParts.h"
#include "UiText.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {
namespace paint {

namespace {

// Converts a character count into the byte offset Pango needs by converting the prefix and taking
// its length. The count is first clamped, so -1 becomes 0 and a count past the end becomes the
// text length.
size_t Utf8Offset(const CDuiString& text, long chars)
{
    chars = std::max(0L, std::min(chars, static_cast<long>(text.size())));
    return UiToUtf8(text.substr(0, static_cast<size_t>(chars))).size();
}

} // namespace

void PaintListItem(cairo_t* cr, CControlUI* control)
{
    auto* item = static_cast<IListItemUI*>(control->GetInterface(L"ListItem"));
    CControlUI* owner = control->GetParent();
    if (item == nullptr || owner == nullptr) return;
    const RECT& rc = control->GetPos();
    bool selected = item->IsSelected();
    DWORD color = 0;
    // A disabled item uses "itemdisabledbkcolor" when that is set. Otherwise the selected or
    // normal item colour applies.
    if (!control->IsEnabled() && ColorAttr(owner, L"itemdisabledbkcolor", &color)) {
        FillColor(cr, rc, color);
    } else if (ColorAttr(owner, selected ? L"itemselectedbkcolor" : L"itembkcolor", &color)) {
        FillColor(cr, rc, color);
    }
    // The item picture depends only on selection, not on enabled or hot state.
    CDuiString image = owner->GetAttribute(selected ? L"itemselectedimage" : L"itemimage");
    if (!image.empty()) UiDrawImage(cr, control->GetManager(), rc, image);
}

void PaintCombo(cairo_t* cr, CControlUI* control)
{
    auto* combo = static_cast<CComboUI*>(control->GetInterface(L"Combo"));
    bool drawn;
    if (!control->IsEnabled())
        drawn = DrawFirstImage(cr, control, {L"disabledimage", L"normalimage"});
    else if (control->IsFocused())
        drawn = DrawFirstImage(cr, control, {L"focusedimage", L"normalimage"});
    else
        drawn = DrawFirstImage(cr, control, {L"normalimage"});
    const RECT& pos = control->GetPos();
    RECT padding = ParseRect(control->GetAttribute(L"textpadding"));
    RECT rc = Deflate(pos, padding);
    // drawn is false only when none of the tried pictures could be drawn.
    if (!drawn) {
        // An unskinned combo still shows that it drops down.
        double cx = pos.right - 10, cy = (pos.top + pos.bottom) / 2.0;
        UiSetColor(cr, 0xFF606060u, false);
        cairo_move_to(cr, cx - 4, cy - 2);
        cairo_line_to(cr, cx + 4, cy - 2);
        cairo_line_to(cr, cx, cy + 3);
        cairo_close_path(cr);
        cairo_fill(cr);
        // The arrow takes 18 pixels off the right of the text area, never moving that edge past
        // the left edge.
        rc.right = std::max(rc.left, rc.right - 18);
    }
    CDuiString text = combo->GetText();
    if (text.empty()) return;
    DWORD color = 0;
    // The text colour is the disabled colour, or else "textcolor", then "itemtextcolor", then the
    // window default.
    if (!control->IsEnabled())
        color = ColorAttrOr(control, L"disabledtextcolor", 0xFFA7A6AAu);
    else if (!ColorAttr(control, L"textcolor", &color) && !ColorAttr(control, L"itemtextcolor", &color))
        color = DefaultTextColor(control);
    // "font" wins over "itemfont"; the value is -1 when neither is set.
    int font = FontAttrOr(control, L"font", FontAttrOr(control, L"itemfont", -1));
    // Combo text is always one vertically centred line with ellipsis, whatever the align
    // attributes say.
    UiDrawText(cr, control->GetManager(), rc, text, color, font, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void PaintRichEdit(cairo_t* cr, CControlUI* control)
{
    auto* edit = static_cast<CRichEditUI*>(control->GetInterface(L"RichEdit"));
    RECT rc = edit->GetTextRect();
    CDuiString text = edit->GetText();
    int font = FontAttrOr(control, L"font", -1);
    DWORD color = control->IsEnabled() ? ColorAttrOr(control, L"textcolor", DefaultTextColor(control))
                                       : ColorAttrOr(control, L"disabledtextcolor", 0xFFA7A6AAu);
    long selStart = 0, selEnd = 0;
    edit->GetSel(selStart, selEnd);
    bool caret = control->IsFocused() && control->IsEnabled() && !edit->IsReadOnly();
    PangoLayout* layout = UiCreateTextLayout(cr, control->GetManager(), font, text);
    UiFitTextLayout(layout, rc, DT_WORDBREAK);
    // The selection comes in characters and is converted to bytes. end also places the caret, so
    // the caret sits at the selection's end.
    size_t start = Utf8Offset(text, selStart), end = Utf8Offset(text, selEnd);
    // The highlight, white on blue, is added only while focused and with a non-empty selection.
    // Copying the layout's attribute list keeps any attributes already set on it.
    if (end > start && control->IsFocused()) {
        PangoAttrList* attributes = pango_layout_get_attributes(layout);
        PangoAttrList* list = attributes != nullptr ? pango_attr_list_copy(attributes) : pango_attr_list_new();
        PangoAttribute* back = pango_attr_background_new(0x3300, 0x9900, 0xFF00);
        back->start_index = static_cast<guint>(start);
        back->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, back);
        PangoAttribute* fore = pango_attr_foreground_new(0xFFFF, 0xFFFF, 0xFFFF);
        fore->start_index = static_cast<guint>(start);
        fore->end_index = static_cast<guint>(end);
        pango_attr_list_insert(list, fore);
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
    PangoRectangle caretPos;
    pango_layout_index_to_pos(layout, static_cast<int>(end), &caretPos);
    // The vertical scroll position moves the text up.
    double x = rc.left, y = rc.top - edit->GetScrollPos().cy;
    // Moves the text up when the caret would be below the bottom.
    double caretBottom = PANGO_PIXELS(caretPos.y + caretPos.height);
    // Only when the caret is shown and falls below the box is y lifted so that the caret's bottom
    // meets rc.bottom.
    if (caret && y + caretBottom > rc.bottom) y = rc.bottom - caretBottom;
    UiShowTextLayout(cr, layout, rc, x, y, color);
    if (caret) {
        cairo_save(cr);
        UiSetColor(cr, color, true);
        // PANGO_PIXELS turns Pango units into pixels, and the extra half pixel keeps the 1-pixel
        // line on one column.
        double cx = x + PANGO_PIXELS(caretPos.x) + 0.5;
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, cx, y + PANGO_PIXELS(caretPos.y));
        cairo_line_to(cr, cx, y + caretBottom);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    g_object_unref(layout);
    RECT bar = edit->GetVScrollBarRect(), thumb = edit->GetVScrollThumbRect();
    // The bar is painted only when the edit reports a non-empty bar rectangle, and the thumb is
    // filled over it.
    if (bar.bottom > bar.top) {
        FillColor(cr, bar, 0x33808080u);
        FillColor(cr, thumb, 0xA0A0A4ACu);
    }
}

} // namespace paint
} // namespace DuiLib
