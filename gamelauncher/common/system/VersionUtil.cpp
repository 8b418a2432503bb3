#include "VersionUtil.h"
#include <cstdint>
#include <cwctype>

namespace {

// Cuts the text's first component (up to its first '.') off and reads it as
// wcstol does with base 10, clamped to the 32-bit range. An empty text gives 0.
long long TakeComponent(std::wstring& text)
{
    const size_t dot = text.find(L'.');
    const std::wstring piece = text.substr(0, dot);
    text = dot == std::wstring::npos ? std::wstring() : text.substr(dot + 1);
    size_t i = 0;
    while (i < piece.size() && iswspace(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == L'+' || piece[i] == L'-')) negative = piece[i++] == L'-';
    long long value = 0;
    for (; i < piece.size() && piece[i] >= L'0' && piece[i] <= L'9'; ++i) {
        value = value * 10 + (piece[i] - L'0');
        if (value > INT32_MAX) value = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return value;
}

void Set(int* relation, int value)
{
    if (relation) *relation = value;
}

} // namespace

bool CompareVersionString(const std::wstring& current, const std::wstring& other, int* relation)
{
    std::wstring a = current;
    std::wstring b = other;
    if (a.empty()) return true;
    if (b.empty()) return false;
    while (!a.empty() || !b.empty()) {
        const long long x = TakeComponent(a);
        const long long y = TakeComponent(b);
        if (x < 0 || y < 0) {
            Set(relation, 1);
            return false;
        }
        if (x != y) {
            Set(relation, x < y ? -1 : 1);
            return x < y;
        }
        Set(relation, 0);
    }
    return false;
}
