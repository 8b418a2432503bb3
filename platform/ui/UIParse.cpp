/*
 * Reads attribute values as layouts write them: numbers, rectangles, sizes, booleans, colors and
 * nested attribute lists, and compares names without regard to letter case. Numbers pulls every
 * base-10 integer out of a string, which ParseRect and ParseSize pad with zeros.
 */
#include "UIParse.h"

#include <cwctype>

namespace DuiLib {

namespace {

std::vector<long> Numbers(const CDuiString& value)
{
    std::vector<long> out;
    const wchar_t* p = value.c_str();
    while (*p != L'\0') {
        wchar_t* end = nullptr;
        // Any character that starts no number is skipped, so "10, 20 ,-3" gives 10, 20 and -3.
        long n = wcstol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        out.push_back(n);
        p = end;
    }
    return out;
}

CDuiString DecodeEntities(const CDuiString& text)
{
    static const std::pair<const wchar_t*, wchar_t> kEntities[] = {
        {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}};
    CDuiString out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == L'&') {
            for (const auto& entity : kEntities) {
                size_t len = wcslen(entity.first);
                if (text.compare(i, len, entity.first) == 0) {
                    out += entity.second;
                    i += len;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

} // namespace

RECT ParseRect(const CDuiString& value)
{
    std::vector<long> n = Numbers(value);
    // "5,6" reads as the rect {5, 6, 0, 0}.
    n.resize(4, 0);
    return RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[3])};
}

SIZE ParseSize(const CDuiString& value)
{
    std::vector<long> n = Numbers(value);
    n.resize(2, 0);
    return SIZE{static_cast<LONG>(n[0]), static_cast<LONG>(n[1])};
}

int ParseInt(const CDuiString& value)
{
    return static_cast<int>(wcstol(value.c_str(), nullptr, 10));
}

bool ParseBool(const CDuiString& value)
{
    // "TRUE", "true" and "1" are true; any other text, "yes" included, is false.
    return SameName(value, L"true") || value == L"1";
}

DWORD ParseColor(const CDuiString& value)
{
    CDuiString v = value;
    if (!v.empty() && v[0] == L'#')
        v = v.substr(1);
    else if (v.size() > 2 && v[0] == L'0' && (v[1] == L'x' || v[1] == L'X'))
        v = v.substr(2);
    DWORD color = static_cast<DWORD>(wcstoul(v.c_str(), nullptr, 16));
    // Six digits carry no alpha, so they are made opaque: "#FF0000" gives 0xFFFF0000, while eight
    // digits keep their own alpha.
    if (v.size() == 6) color |= 0xFF000000u;
    return color;
}

CAttributeList ParseAttributeList(const CDuiString& list)
{
    // Entities are decoded first, so &quot; delimits values just as a quote does.
    CDuiString text = DecodeEntities(list);
    CAttributeList out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && iswspace(text[i])) ++i;
        size_t nameStart = i;
        while (i < text.size() && text[i] != L'=' && !iswspace(text[i])) ++i;
        CDuiString name = text.substr(nameStart, i - nameStart);
        while (i < text.size() && iswspace(text[i])) ++i;
        // Parsing stops at the first malformed pair and keeps the pairs read so far: a="1" b c="2"
        // gives only a.
        if (i >= text.size() || text[i] != L'=') break;
        ++i;
        while (i < text.size() && iswspace(text[i])) ++i;
        if (i >= text.size() || (text[i] != L'"' && text[i] != L'\'')) break;
        wchar_t quote = text[i++];
        size_t valueStart = i;
        while (i < text.size() && text[i] != quote) ++i;
        // An unclosed quote drops that last pair.
        if (i >= text.size()) break;
        out.emplace_back(name, text.substr(valueStart, i - valueStart));
        ++i;
    }
    return out;
}

bool SameName(const CDuiString& a, const wchar_t* b)
{
    size_t n = wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (towlower(a[i]) != towlower(b[i])) return false;
    }
    return true;
}

} // namespace DuiLib
