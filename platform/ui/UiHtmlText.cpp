/*
 * Draws the kit's markup by turning it into UTF-8 plain text plus a Pango attribute list, then
 * laying that out like plain text. One pass appends text and breaks to plain and stacks each
 * opening tag with the byte offset where it began. Each closing tag turns its opening into an
 * attribute over the bytes between. After drawing, link byte ranges are mapped through the layout
 * to window rectangles.
 */
#include "UiHtmlText.h"

#include "CPaintManagerUI.h"
#include "UIParse.h"
#include "UiFonts.h"
#include "UiText.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <cwctype>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace DuiLib {

namespace {

// An opening tag waiting for its close: its lower-cased letter, the text after the letter and a
// space (a colour or font id), and for <a> its link number in opening order.
struct OpenTag {
    wchar_t kind;
    size_t start; // byte offset in the plain text
    CDuiString value;
    int link = -1;
};

struct LinkRange {
    int index;
    size_t start, end;
};

// The window attribute name parsed as a colour, or fallback when there is no manager or the
// attribute is empty.
DWORD WindowColor(CPaintManagerUI* manager, const wchar_t* name, DWORD fallback)
{
    if (manager == nullptr) return fallback;
    CDuiString value = manager->GetWindowAttribute(name);
    return value.empty() ? fallback : ParseColor(value);
}

// Pango attribute ranges are byte offsets into UTF-8 text, which is why plain is built as UTF-8
// and starts are taken from plain.size().
PangoAttribute* Span(PangoAttribute* attribute, size_t start, size_t end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    return attribute;
}

// Drops alpha and widens each 8-bit channel to Pango's 16 bits by multiplying by 257, so 0xFF
// becomes 65535 and 0x80 becomes 32896.
PangoAttribute* ColorAttribute(DWORD color)
{
    return pango_attr_foreground_new(static_cast<guint16>(((color >> 16) & 0xFF) * 257),
                                     static_cast<guint16>(((color >> 8) & 0xFF) * 257),
                                     static_cast<guint16>((color & 0xFF) * 257));
}

} // namespace

void UiDrawHtmlText(cairo_t* cr, CPaintManagerUI* manager, const RECT& rc, const CDuiString& markup, DWORD color,
                    int fontId, UINT style, std::vector<TLinkArea>* links, int hotLink)
{
    if (links != nullptr) links->clear();
    std::string plain;
    PangoAttrList* attributes = pango_attr_list_new();
    std::vector<OpenTag> open;
    std::vector<LinkRange> ranges;
    int linkCount = 0;
    DWORD linkColor = WindowColor(manager, L"defaultlinkfontcolor", 0xFF0000FFu);
    DWORD hoverColor = WindowColor(manager, L"defaultlinkhoverfontcolor", 0xFFD3215Fu);
    for (size_t i = 0; i < markup.size();) {
        size_t close = markup[i] == L'<' ? markup.find(L'>', i) : CDuiString::npos;
        if (close == CDuiString::npos) {
            size_t next = markup.find(L'<', i + 1);
            // An unclosed '<' makes the rest of the markup plain text, so "a<b" yields the text
            // "a<b".
            if (markup[i] == L'<' || next == CDuiString::npos) next = markup.size();
            plain += UiToUtf8(markup.substr(i, next - i));
            i = next;
            continue;
        }
        CDuiString tag = markup.substr(i + 1, close - i - 1);
        i = close + 1;
        if (tag.empty()) continue;
        if (tag == L"n" || tag == L"p" || tag == L"/p") {
            plain += '\n';
            continue;
        }
        bool closing = tag[0] == L'/';
        wchar_t kind = static_cast<wchar_t>(towlower(tag[closing ? 1 : 0]));
        // Only a single letter, alone or followed by a space, counts as a tag: "<br>" is dropped
        // with no text, while "<c #FF0000>" is kept.
        if (tag.size() > (closing ? 2u : 1u) && tag[closing ? 2 : 1] != L' ') continue; // not a tag of ours
        if (!closing) {
            OpenTag t{kind, plain.size(), tag.size() > 2 ? tag.substr(2) : CDuiString()};
            if (kind == L'a') t.link = linkCount++;
            open.push_back(t);
            continue;
        }
        // Closes the most recently opened tag of the same letter, so in "<b><i><b>x</b>" the inner
        // b closes; a close with no open match is ignored, and tags left open get no attribute.
        auto it = std::find_if(open.rbegin(), open.rend(), [kind](const OpenTag& t) { return t.kind == kind; });
        if (it == open.rend()) continue;
        OpenTag t = *it;
        open.erase(std::next(it).base());
        size_t end = plain.size();
        // A tag that enclosed no text adds nothing; for a link this means no range and no area,
        // though its number was already taken.
        if (end <= t.start) continue;
        // Tags close inner first, and of two attributes with the same start pango applies the
        // later one: inserting each before the others lets an inner tag win over an outer one,
        // as a colour inside a link is drawn in that colour.
        switch (kind) {
        case L'b':
            pango_attr_list_insert_before(attributes, Span(pango_attr_weight_new(PANGO_WEIGHT_BOLD), t.start, end));
            break;
        case L'i':
            pango_attr_list_insert_before(attributes, Span(pango_attr_style_new(PANGO_STYLE_ITALIC), t.start, end));
            break;
        case L'u':
            pango_attr_list_insert_before(attributes,
                                          Span(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), t.start, end));
            break;
        case L'c':
            pango_attr_list_insert_before(attributes, Span(ColorAttribute(ParseColor(t.value)), t.start, end));
            break;
        case L'f': {
            // The value is a font id of the window, so "<f 2>" applies font 2's size, weight and
            // style over its span.
            PangoFontDescription* font = UiCreateFontDescription(manager, ParseInt(t.value));
            pango_attr_list_insert_before(attributes, Span(pango_attr_font_desc_new(font), t.start, end));
            pango_font_description_free(font);
            break;
        }
        case L'a':
            pango_attr_list_insert_before(
                attributes, Span(ColorAttribute(t.link == hotLink ? hoverColor : linkColor), t.start, end));
            if (t.link == hotLink) {
                pango_attr_list_insert_before(attributes,
                                              Span(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), t.start, end));
            }
            ranges.push_back(LinkRange{t.link, t.start, end});
            break;
        default:
            break;
        }
    }
    PangoLayout* layout = UiCreateTextLayout(cr, manager, fontId, UiFromUtf8(plain));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    UiFitTextLayout(layout, rc, style);
    double x = 0, y = 0;
    // Placing yields the layout's origin in window coordinates, which the link boxes below are
    // offset by.
    UiPlaceTextLayout(layout, rc, style, &x, &y);
    UiShowTextLayout(cr, layout, rc, x, y, color);
    if (links != nullptr) {
        // Sorting by number puts the areas of link 0 before those of link 1, whatever order the
        // links closed in.
        std::sort(ranges.begin(), ranges.end(),
                  [](const LinkRange& a, const LinkRange& b) { return a.index < b.index; });
        for (const LinkRange& range : ranges) {
            // One area per line that the link covers.
            std::vector<TLinkArea> areas;
            for (size_t b = range.start; b < range.end;) {
                PangoRectangle pos;
                pango_layout_index_to_pos(layout, static_cast<int>(b), &pos);
                // The min and max of x and x + width give a left-to-right box even when Pango
                // reports a negative width for a right-to-left character.
                RECT box{static_cast<LONG>(x + PANGO_PIXELS(std::min(pos.x, pos.x + pos.width))),
                         static_cast<LONG>(y + PANGO_PIXELS(pos.y)),
                         static_cast<LONG>(x + PANGO_PIXELS(std::max(pos.x, pos.x + pos.width))),
                         static_cast<LONG>(y + PANGO_PIXELS(pos.y + pos.height))};
                // Characters with the same top lie on one line and widen the current area; a new
                // top starts a new area.
                if (!areas.empty() && areas.back().rc.top == box.top) {
                    RECT& r = areas.back().rc;
                    r.left = std::min(r.left, box.left);
                    r.right = std::max(r.right, box.right);
                    r.bottom = std::max(r.bottom, box.bottom);
                } else {
                    areas.push_back(TLinkArea{range.index, box});
                }
                unsigned char lead = static_cast<unsigned char>(plain[b]);
                // Steps to the next UTF-8 character by its lead byte: below 0x80 one byte, below
                // 0xE0 two, below 0xF0 three, else four.
                b += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            }
            links->insert(links->end(), areas.begin(), areas.end());
        }
    }
    g_object_unref(layout);
}

} // namespace DuiLib
