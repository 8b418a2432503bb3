/*
 * Converts between wide-string characters and Windows' UTF-16 unit counts, counting any wchar_t
 * above 0xFFFF as two units.
 */
#include "registry/RegistryText.h"

namespace {
size_t UnitsOf(wchar_t c)
{
    return static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
}
}

size_t Utf16UnitCount(const std::wstring& text)
{
    size_t units = 0;
    for (wchar_t c : text) units += UnitsOf(c);
    return units;
}

std::wstring TextOfUtf16Units(const WCHAR* buffer, size_t capacity, size_t units)
{
    std::wstring text;
    size_t taken = 0;
    for (size_t i = 0; i < capacity; ++i) {
        size_t next = taken + UnitsOf(buffer[i]);
        // Example: with units 3, "ab" followed by a two-unit character stops after "ab", since
        // taking that character would reach 4.
        if (next > units) break;
        text.push_back(buffer[i]);
        taken = next;
    }
    return text;
}
