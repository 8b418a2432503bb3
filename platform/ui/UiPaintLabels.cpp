/*
 * Paints the parts of label-derived controls: buttons and options, progress bars and sliders,
 * single-line edits, and plain or HTML-text labels. PaintLabelKinds reads the control's state once
 * through StateOf and draws the pictures for the control's kind. It then works out the text colour
 * and font from that state, with a list item falling back to its owner list's item attributes, and
 * draws the text. Each choice of picture or colour tries the most specific state first and falls
 * back toward "normalimage" or the plain attribute.
 */
#include "CEditUI.h"
#include "COptionUI.h"
#include "CPaintManagerUI.h"
#include "CSliderUI.h"
#include "CTextUI.h"
#include "IListUI.h"
#include "UIParse.h"
#include "UiDrawImage.h"
#include "UiFonts.h"
#include "UiHtmlText.h"
#include "UiPaintParts.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {
namespace paint {

namespace {

// Flags that choose pictures, colours and fonts. Hot and pushed come only from buttons; selected
// comes from options or list items.
struct State {
    bool enabled, focused, hot, pushed, selected;
};

State StateOf(CControlUI* control)
{
    State s{control->IsEnabled(), control->IsFocused(), false, false, false};
    if (auto* button = static_cast<CButtonUI*>(control->GetInterface(L"Button"))) {
        UINT flags = button->GetButtonState();
        s.hot = (flags & UISTATE_HOT) != 0;
        s.pushed = (flags & UISTATE_PUSHED) != 0;
    }
    if (auto* option = static_cast<COptionUI*>(control->GetInterface(L"Option"))) s.selected = option->IsSelected();
    // A control that is both an option and a list item takes its list-item selection, because this
    // check runs last.
    if (auto* item = static_cast<IListItemUI*>(control->GetInterface(L"ListItem"))) s.selected = item->IsSelected();
    return s;
}

// A list item without colours or a font of its own takes its list's item attributes.
CControlUI* ListOwnerOf(CControlUI* control)
{
    // The owner is only the direct parent, and only when that parent exposes IListOwner.
    if (control->GetInterface(L"ListItem") == nullptr) return nullptr;
    CControlUI* parent = control->GetParent();
    return parent != nullptr && parent->GetInterface(L"IListOwner") != nullptr ? parent : nullptr;
}

// The first state in this order whose attribute is set wins: disabled (which has a fixed default),
// selected, pushed, hot, focused, then "textcolor", the owner list's item colours, and finally the
// window default. For example, a hot, selected control that has only "hottextcolor" uses that
// colour.
DWORD TextColorOf(CControlUI* control, const State& s)
{
    DWORD color = 0;
    if (!s.enabled) return ColorAttrOr(control, L"disabledtextcolor", 0xFFA7A6AAu);
    if (s.selected && ColorAttr(control, L"selectedtextcolor", &color)) return color;
    if (s.pushed && ColorAttr(control, L"pushedtextcolor", &color)) return color;
    if (s.hot && ColorAttr(control, L"hottextcolor", &color)) return color;
    if (s.focused && ColorAttr(control, L"focusedtextcolor", &color)) return color;
    if (ColorAttr(control, L"textcolor", &color)) return color;
    if (CControlUI* owner = ListOwnerOf(control)) {
        if (s.selected && ColorAttr(owner, L"itemselectedtextcolor", &color)) return color;
        if (ColorAttr(owner, L"itemtextcolor", &color)) return color;
    }
    return DefaultTextColor(control);
}

// Hot overrides selected when both fonts are set. A negative index means no font was chosen, and
// only then is the list's "itemfont" tried.
int FontOf(CLabelUI* label, const State& s)
{
    int font = label->GetFont();
    if (s.selected) font = FontAttrOr(label, L"selectedfont", font);
    if (s.hot) font = FontAttrOr(label, L"hotfont", font);
    if (font < 0) {
        if (CControlUI* owner = ListOwnerOf(label)) font = FontAttrOr(owner, L"itemfont", font);
    }
    return font;
}

void PaintButtonImages(cairo_t* cr, CControlUI* control, const State& s)
{
    DWORD color = 0;
    // Selected and hot background colours are filled before the pictures so the pictures cover
    // them. The hot colour is never used on a selected control.
    if (s.selected && ColorAttr(control, L"selectedbkcolor", &color)) FillColor(cr, control->GetPos(), color);
    if (s.hot && !s.selected && ColorAttr(control, L"hotbkcolor", &color)) FillColor(cr, control->GetPos(), color);
    if (!s.enabled) {
        DrawFirstImage(cr, control, {L"disabledimage", L"normalimage"});
    } else if (s.selected) {
        if (s.pushed)
            DrawFirstImage(cr, control,
                           {L"selectedpushedimage", L"selectedhotimage", L"selectedimage", L"normalimage"});
        else if (s.hot)
            DrawFirstImage(cr, control, {L"selectedhotimage", L"selectedimage", L"normalimage"});
        else
            DrawFirstImage(cr, control, {L"selectedimage", L"normalimage"});
    } else if (s.pushed) {
        DrawFirstImage(cr, control, {L"pushedimage", L"normalimage"});
    } else if (s.hot) {
        DrawFirstImage(cr, control, {L"hotimage", L"normalimage"});
    } else if (s.focused) {
        DrawFirstImage(cr, control, {L"focusedimage", L"normalimage"});
    } else {
        DrawFirstImage(cr, control, {L"normalimage"});
    }
    // At most one fore picture is drawn: the first state picture that draws, otherwise
    // "foreimage".
    if (s.selected && DrawFirstImage(cr, control, {L"selectedforeimage"})) return;
    if (s.pushed && DrawFirstImage(cr, control, {L"pushedforeimage"})) return;
    if (s.hot && DrawFirstImage(cr, control, {L"hotforeimage"})) return;
    DrawFirstImage(cr, control, {L"foreimage"});
}

void PaintProgress(cairo_t* cr, CProgressUI* progress)
{
    const RECT& rc = progress->GetPos();
    DrawFirstImage(cr, progress, {L"normalimage"});
    // share is the value's fraction of the range, and 0 when the range is empty or inverted. For
    // example, min 0, max 200 and value 50 give 0.25.
    int span = progress->GetMaxValue() - progress->GetMinValue();
    double share = span > 0 ? static_cast<double>(progress->GetValue() - progress->GetMinValue()) / span : 0.0;
    auto* slider = static_cast<CSliderUI*>(progress->GetInterface(L"Slider"));
    SIZE thumb{0, 0};
    if (slider != nullptr) {
        thumb = ParseSize(progress->GetAttribute(L"thumbsize"));
        if (CPaintManagerUI* manager = progress->GetManager()) {
            thumb = SIZE{manager->ScaleValue(thumb.cx), manager->ScaleValue(thumb.cy)};
        }
    }
    RECT fore = rc;
    RECT thumbRc{0, 0, 0, 0};
    if (progress->IsHorizontal()) {
        // The thumb travels the width less its own width, so at share 1 it sits flush with the
        // right edge. For example, width 200, thumb 20 and share 0.25 give travel 180 and at =
        // left + 45.
        LONG travel = rc.right - rc.left - thumb.cx;
        LONG at = rc.left + static_cast<LONG>(travel * share + 0.5);
        // For a slider the filled part ends at the thumb's centre; a plain progress bar fills up
        // to at.
        fore.right = slider != nullptr ? at + thumb.cx / 2 : at;
        thumbRc = RECT{at, (rc.top + rc.bottom - thumb.cy) / 2, at + thumb.cx, (rc.top + rc.bottom + thumb.cy) / 2};
    } else {
        LONG travel = rc.bottom - rc.top - thumb.cy;
        // Vertical bars fill from the bottom up, so at is counted up from rc.bottom.
        LONG at = rc.bottom - static_cast<LONG>(travel * share + 0.5);
        fore.top = slider != nullptr ? at - thumb.cy / 2 : at;
        thumbRc = RECT{(rc.left + rc.right - thumb.cx) / 2, at - thumb.cy, (rc.left + rc.right + thumb.cx) / 2, at};
    }
    DWORD color = 0;
    if (ColorAttr(progress, L"forecolor", &color)) FillColor(cr, fore, color);
    CDuiString foreImage = progress->GetAttribute(L"foreimage");
    if (!foreImage.empty()) {
        CDuiString stretch = progress->GetAttribute(L"isstretchfore");
        // A missing "isstretchfore" counts as stretched. When stretching is off, the whole bar
        // rectangle is passed to UiDrawImageAt along with fore.
        bool stretched = stretch.empty() || ParseBool(stretch);
        UiDrawImageAt(cr, progress->GetManager(), fore, foreImage, stretched ? nullptr : &rc);
    }
    // The thumb picture is drawn last, and only for a slider with a positive "thumbsize" in both
    // directions.
    if (slider != nullptr && thumb.cx > 0 && thumb.cy > 0) {
        for (const wchar_t* name : {L"thumbimage"}) {
            CDuiString image = progress->GetAttribute(name);
            if (!image.empty()) UiDrawImageAt(cr, progress->GetManager(), thumbRc, image);
        }
    }
}

void PaintEditImages(cairo_t* cr, CControlUI* control, const State& s)
{
    if (!s.enabled)
        DrawFirstImage(cr, control, {L"disabledimage", L"normalimage"});
    else if (s.focused)
        DrawFirstImage(cr, control, {L"focusedimage", L"normalimage"});
    else
        DrawFirstImage(cr, control, {L"normalimage"});
}

// One line of an edit, moved left as far as needed to keep the caret inside.
void PaintEditText(cairo_t* cr, CEditUI* edit, const RECT& rc, DWORD color, int font, const State& s)
{
    CDuiString text = edit->GetText();
    // The caret is drawn only for a focused, enabled edit that is not read-only.
    bool caret = s.focused && s.enabled && !edit->IsReadOnly();
    // An empty edit without a caret shows only "tipvalue", looked up as language text and drawn in
    // "tipvaluecolor" or its default.
    if (text.empty() && !caret) {
        CDuiString tip = edit->GetAttribute(L"tipvalue");
        if (!tip.empty()) {
            UiDrawText(cr, edit->GetManager(), rc, CPaintManagerUI::GetLanguageText(tip),
                       ColorAttrOr(edit, L"tipvaluecolor", 0xFFBAC0C5u), font, TextStyleOf(edit, edit->GetTextStyle()));
        }
        return;
    }
    // A password edit is measured and drawn as one '*' per character, so the caret sits after the
    // masked text.
    if (ParseBool(edit->GetAttribute(L"password"))) text = CDuiString(text.size(), L'*');
    // Empty text is laid out as a single space so that logical still gives the line's height and
    // position for the caret; its width is then counted as 0.
    PangoLayout* layout = UiCreateTextLayout(cr, edit->GetManager(), font, text.empty() ? L" " : text);
    // The text is forced onto a single line without ellipsis or wrapping, so the whole of it can
    // be measured and shifted.
    UINT style = (TextStyleOf(edit, edit->GetTextStyle()) | DT_SINGLELINE) & ~(DT_END_ELLIPSIS | DT_WORDBREAK);
    UiFitTextLayout(layout, rc, style);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    int textWidth = text.empty() ? 0 : logical.width;
    double x = 0, y = 0;
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    // When the text plus 2 pixels of caret room is wider than the box, the layout moves left by
    // the excess so its end stays visible. For example, text 130 wide in a 100-wide box gives an
    // overflow of 32.
    double overflow = textWidth + 2 - (rc.right - rc.left);
    if (overflow > 0) x = rc.left - logical.x - overflow;
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_clip(cr);
    UiSetColor(cr, color, true);
    if (!text.empty()) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }
    if (caret) {
        // The caret sits just after the logical end of the text, on a half pixel so the 1-pixel
        // line falls on one column. It is 1 pixel shorter than the line at each end.
        double cx = x + logical.x + textWidth + 0.5;
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, cx, y + logical.y + 1);
        cairo_line_to(cr, cx, y + logical.y + logical.height - 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace

void PaintLabelKinds(cairo_t* cr, CControlUI* control)
{
    auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"));
    State s = StateOf(control);
    auto* progress = static_cast<CProgressUI*>(control->GetInterface(L"Progress"));
    auto* edit = static_cast<CEditUI*>(control->GetInterface(L"Edit"));
    // Progress is checked before edit and button, so each control gets only one kind of picture
    // set.
    if (progress != nullptr)
        PaintProgress(cr, progress);
    else if (edit != nullptr)
        PaintEditImages(cr, control, s);
    else if (control->GetInterface(L"Button") != nullptr)
        PaintButtonImages(cr, control, s);
    else
        DrawFirstImage(cr, control, {L"foreimage"});

    // The text area is the control less its text padding, and is never inverted.
    RECT rc = Deflate(control->GetPos(), label->GetTextPadding());
    DWORD color = TextColorOf(control, s);
    int font = FontOf(label, s);
    // Edits draw their own text and caret and skip the label text path.
    if (edit != nullptr) {
        PaintEditText(cr, edit, rc, color, font, s);
        return;
    }
    CDuiString text = label->GetText();
    if (text.empty()) return;
    UINT style = TextStyleOf(control, label->GetTextStyle());
    if (!label->IsShowHtml()) {
        UiDrawText(cr, control->GetManager(), rc, text, color, font, style);
        return;
    }
    std::vector<TLinkArea> links;
    auto* textControl = static_cast<CTextUI*>(control->GetInterface(L"Text"));
    // An HTML label collects its link rectangles. A CTextUI passes its hot link index (-1 for
    // other labels) and receives the rectangles through SetLinkAreas.
    UiDrawHtmlText(cr, control->GetManager(), rc, text, color, font, style, &links,
                   textControl != nullptr ? textControl->GetHotLink() : -1);
    if (textControl != nullptr) textControl->SetLinkAreas(links);
}

} // namespace paint
} // namespace DuiLib
