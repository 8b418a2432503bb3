/*
 * Walks the laid-out control tree depth first, carrying the area left visible by the non-scrolling
 * containers above each control. It measures each label's text with UiMeasureText in its normal
 * font and in any selected or hot font. A text is reported as a TTextFitFault when its ink leaves
 * its padded text area, narrowed to that visible area, by more than kSlack. Width is tested before
 * height, so each font yields at most one fault. FindClippedTexts refreshes the layout before
 * walking, and DescribeTextFitFault formats a fault for a failure message.
 */
#include "UiTextFit.h"

#include "CRenderEngine.h"
#include "UIParse.h"
#include "UiPaintParts.h"
#include "UiText.h"
#include "UiTextDraw.h"

#include <algorithm>
#include <limits>

using namespace DuiLib;

namespace {

// Antialiasing may reach a pixel past the ink that pango reports; no reader sees that.
const LONG kSlack = 1;

// The defaults span the whole LONG range, meaning nothing clips yet. The walk starts from this,
// and a scrolling container resets a direction back to it.
struct Area {
    LONG left = std::numeric_limits<LONG>::min(), top = std::numeric_limits<LONG>::min();
    LONG right = std::numeric_limits<LONG>::max(), bottom = std::numeric_limits<LONG>::max();
};

bool Scrolls(CControlUI* control, const wchar_t* bar)
{
    return ParseBool(control->GetAttribute(bar));
}

// A named control is reported by its name. An unnamed one gets a '/'-joined path of class names
// from the nearest named ancestor down to itself, or from the root if no ancestor is named.
std::wstring NameOf(CControlUI* control)
{
    if (!control->GetName().empty()) return control->GetName();
    std::wstring path;
    for (CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        std::wstring step = at->GetClass();
        if (!at->GetName().empty()) step = at->GetName();
        // Prepending each step puts the outermost step first.
        path = path.empty() ? step : step + L"/" + path;
        if (!at->GetName().empty()) break;
    }
    return path;
}

void CheckText(CControlUI* control, CLabelUI* label, const Area& visible, std::vector<TTextFitFault>& faults)
{
    CDuiString text = label->GetText();
    // Markup is stripped so that only the characters actually drawn are measured.
    if (label->IsShowHtml()) text = CRenderEngine::StripHtml(text);
    if (text.empty()) return;
    const RECT rc = paint::Deflate(control->GetPos(), label->GetTextPadding());
    const UINT style = paint::TextStyleOf(control, label->GetTextStyle());
    struct Font {
        const char* state;
        int id;
    };
    std::vector<Font> fonts = {{"normal", label->GetFont()}};
    // A selected font counts only on options and a hot font on any control. Each falls back to the
    // normal font when its attribute does not resolve.
    if (control->GetInterface(L"Option") != nullptr && control->HasAttribute(L"selectedfont"))
        fonts.push_back({"selected", paint::FontAttrOr(control, L"selectedfont", label->GetFont())});
    if (control->HasAttribute(L"hotfont"))
        fonts.push_back({"hot", paint::FontAttrOr(control, L"hotfont", label->GetFont())});
    // What the text may cover: its own area, within what the controls around it show.
    const LONG left = std::max<LONG>(rc.left, visible.left), right = std::min<LONG>(rc.right, visible.right);
    const LONG top = std::max<LONG>(rc.top, visible.top), bottom = std::min<LONG>(rc.bottom, visible.bottom);
    for (const Font& font : fonts) {
        RECT ink{}, logical{};
        UiMeasureText(control->GetManager(), rc, text, font.id, style, &ink, &logical);
        TTextFitFault fault{NameOf(control), text, font.state, "", 0, 0};
        if (ink.left < left - kSlack || ink.right > right + kSlack) {
            fault.dimension = "width";
            // The larger of the ink and logical widths is reported, so the message gives the room
            // the text actually asks for.
            fault.needed = std::max<LONG>(ink.right - ink.left, logical.right - logical.left);
            // Clamped at zero for a text area that lies wholly outside the visible area.
            fault.available = std::max<LONG>(0, right - left);
            faults.push_back(fault);
        } else if (ink.top < top - kSlack || ink.bottom > bottom + kSlack) {
            fault.dimension = "height";
            fault.needed = ink.bottom - ink.top;
            fault.available = std::max<LONG>(0, bottom - top);
            faults.push_back(fault);
        }
    }
}

void Walk(CControlUI* control, Area visible, std::vector<TTextFitFault>& faults)
{
    if (control == nullptr || !control->IsVisible()) return;
    auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"));
    // Edits and rich edits scroll their text, and the combo box ends its text with an ellipsis, so
    // their labels are skipped. Their children are still walked.
    const bool scrollsItsText = control->GetInterface(L"Edit") != nullptr ||
                                control->GetInterface(L"RichEdit") != nullptr ||
                                control->GetInterface(L"Combo") != nullptr;
    if (label != nullptr && !scrollsItsText) CheckText(control, label, visible, faults);
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    if (container == nullptr) return;
    // A container that scrolls brings any part of its content into view in that direction.
    const RECT& pos = control->GetPos();
    const Area open;
    // A scrolling direction reopens fully, which also drops any clipping inherited from outer
    // containers. Otherwise the area is intersected with this container's position.
    if (Scrolls(control, L"hscrollbar")) {
        visible.left = open.left;
        visible.right = open.right;
    } else {
        visible.left = std::max(visible.left, pos.left);
        visible.right = std::min(visible.right, pos.right);
    }
    if (Scrolls(control, L"vscrollbar")) {
        visible.top = open.top;
        visible.bottom = open.bottom;
    } else {
        visible.top = std::max(visible.top, pos.top);
        visible.bottom = std::min(visible.bottom, pos.bottom);
    }
    // visible is passed by value, so every child starts from this container's area and siblings
    // never see each other's narrowing.
    for (int i = 0; i < container->GetCount(); ++i) Walk(container->GetItemAt(i), visible, faults);
}

} // namespace

std::vector<TTextFitFault> FindClippedTexts(CPaintManagerUI* manager)
{
    std::vector<TTextFitFault> faults;
    // A null manager yields no faults rather than a crash.
    if (manager == nullptr) return faults;
    // The layout is refreshed first so that every GetPos read during the walk is current.
    manager->UpdateLayout();
    Walk(manager->GetRoot(), Area{}, faults);
    return faults;
}

std::string DescribeTextFitFault(const TTextFitFault& fault)
{
    return "control '" + UiToUtf8(fault.control) + "' (" + fault.state + "): '" + UiToUtf8(fault.text) + "' needs " +
           std::to_string(fault.needed) + " px of " + fault.dimension + ", has " + std::to_string(fault.available);
}
