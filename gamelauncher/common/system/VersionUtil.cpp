#include "VersionUtil.h"
#include <cstdint>
#include <cwctype>

namespace {

// Reads the component that starts at pos (up to the next '.') as wcstol does with base
// 10, clamped to the 32-bit range, and moves pos past it and its '.'. Past the end of
// the text it gives 0. Each character is looked at once, so a whole comparison takes
// time in proportion to the length of the two texts.
long long TakeComponent(const std::wstring& text, size_t& pos)
{
    const size_t size = text.size();
    size_t i = pos;
    while (i < size && text[i] != L'.' && iswspace(text[i])) ++i;
    bool negative = false;
    if (i < size && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < size && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > INT32_MAX) value = static_cast<long long>(INT32_MAX) + 1;
    }
    while (i < size && text[i] != L'.') ++i;
    pos = i < size ? i + 1 : size;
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
    if (current.empty()) return true;
    if (other.empty()) return false;
    size_t a = 0, b = 0;
    while (a < current.size() || b < other.size()) {
        const long long x = TakeComponent(current, a);
        const long long y = TakeComponent(other, b);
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
