/*
 * Writes a control tree as indented text, one line per control. Describe builds a control's line
 * from its class, name, shown text, tooltip, state, value, position and leftover attributes, then
 * recurses into container children one level deeper. The HWND overload lays the window out first,
 * writes a header line for the window itself, and then appends the root's tree.
 */
#include "CUITestDriver.h"

#include <cwctype>
#include <set>

using namespace DuiLib;

namespace {

// Wraps text in double quotes, escaping quote and backslash with a backslash and writing CR and LF
// as \r and \n, so each control stays on one line; a"b becomes "a\"b".
std::wstring Quote(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\')
            out += L'\\', out += c;
        else if (c == L'\n')
            out += L"\\n";
        else if (c == L'\r')
            out += L"\\r";
        else
            out += c;
    }
    return out + L"\"";
}

std::wstring ClassOf(CControlUI* control)
{
    std::wstring name = control->GetClass();
    // Drops a trailing "UI", so "ButtonUI" becomes "Button"; a class named exactly "UI" is kept
    // because the size must exceed 2.
    if (name.size() > 2 && name.compare(name.size() - 2, 2, L"UI") == 0) name.resize(name.size() - 2);
    return name;
}

std::wstring ShownText(CControlUI* control)
{
    // Controls exposing the Label interface report GetShownText; every other control reports
    // GetText.
    if (auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"))) return label->GetShownText();
    return control->GetText();
}

// Attributes that the line shows as state of their own.
const std::set<std::wstring>& StateAttributes()
{
    static const std::set<std::wstring> names = {L"name",    L"text",  L"tooltip",  L"visible",
                                                 L"enabled", L"value", L"selected", L"pos"};
    return names;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

void Describe(CControlUI* control, int depth, std::wstring* out)
{
    // Two spaces of indent per depth level.
    std::wstring line(static_cast<size_t>(depth) * 2, L' ');
    line += ClassOf(control);
    if (!control->GetName().empty()) line += L" name=" + Quote(control->GetName());
    std::wstring text = ShownText(control);
    if (!text.empty()) line += L" text=" + Quote(text);
    if (!control->GetToolTip().empty()) line += L" tooltip=" + Quote(control->GetToolTip());
    CControlUI* parent = control->GetParent();
    // Marks "hidden" only where the parent is visible or absent, so a hidden subtree is flagged
    // once at its top.
    if (!control->IsVisible() && (parent == nullptr || parent->IsVisible())) line += L" hidden";
    if (!control->IsEnabled()) line += L" disabled";
    if (auto* option = static_cast<COptionUI*>(control->GetInterface(L"Option"))) {
        if (option->IsSelected()) line += L" selected";
    }
    if (auto* progress = static_cast<CProgressUI*>(control->GetInterface(L"Progress"))) {
        line += L" value=" + std::to_wstring(progress->GetValue());
    }
    // List owners and tab layouts both report their current selection as cursel.
    if (auto* owner = static_cast<IListOwnerUI*>(control->GetInterface(L"IListOwner"))) {
        line += L" cursel=" + std::to_wstring(owner->GetCurSel());
    }
    if (auto* tab = static_cast<CTabLayoutUI*>(control->GetInterface(L"TabLayout"))) {
        line += L" cursel=" + std::to_wstring(tab->GetCurSel());
    }
    const RECT& rc = control->GetPos();
    line += L" pos=" + std::to_wstring(rc.left) + L"," + std::to_wstring(rc.top) + L"," + std::to_wstring(rc.right) +
            L"," + std::to_wstring(rc.bottom);
    std::wstring attributes;
    // Attributes already shown as state are skipped; the others go into braces in the order
    // GetAttributes yields them.
    for (const auto& attribute : control->GetAttributes()) {
        if (StateAttributes().count(Lower(attribute.first)) != 0) continue;
        if (!attributes.empty()) attributes += L" ";
        attributes += attribute.first + L"=" + Quote(attribute.second);
    }
    if (!attributes.empty()) line += L" {" + attributes + L"}";
    *out += line + L"\n";
    // Children are described in index order, depth first.
    if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"))) {
        for (int i = 0; i < container->GetCount(); ++i) Describe(container->GetItemAt(i), depth + 1, out);
    }
}

} // namespace

std::wstring CUITestDriver::Snapshot(CControlUI* root)
{
    std::wstring out;
    // A null root yields an empty string.
    if (root != nullptr) Describe(root, 0, &out);
    return out;
}

std::wstring CUITestDriver::Snapshot(HWND hwnd) const
{
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(hwnd);
    if (manager == nullptr) return L"";
    // Lays out first so the pos values reflect the current layout.
    manager->UpdateLayout();
    // Fixed buffers: longer class names or titles come back cut to fit.
    wchar_t className[128] = {}, title[256] = {};
    GetClassNameW(hwnd, className, 128);
    GetWindowTextW(hwnd, title, 256);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // The size is the client rectangle's right and bottom, since GetClientRect puts left and top
    // at 0.
    std::wstring out = L"Window class=" + Quote(className) + L" title=" + Quote(title) + L" size=" +
                       std::to_wstring(rc.right) + L"x" + std::to_wstring(rc.bottom);
    if (!IsWindowVisible(hwnd)) out += L" hidden";
    if (!IsWindowEnabled(hwnd)) out += L" disabled";
    out += L"\n";
    return out + Snapshot(manager->GetRoot());
}
