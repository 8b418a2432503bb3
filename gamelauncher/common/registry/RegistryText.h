#pragma once
#include <Win32.h>
#include <string>

// Windows counts registry text in UTF-16 units, where a character outside the BMP
// takes two; these helpers translate between that count and our wide strings.

// Number of UTF-16 units of text.
size_t Utf16UnitCount(const std::wstring& text);

// The characters of buffer (at most capacity WCHARs) that make up its first units
// UTF-16 units; a character cut in two by the count is left out.
std::wstring TextOfUtf16Units(const WCHAR* buffer, size_t capacity, size_t units);
