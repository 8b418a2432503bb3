#pragma once
#include <cstddef>
#include <string>

// The one UTF-8 codec of the code base. Wide text is UTF-32 here; text that came from a
// UTF-16 source may still hold surrogate pairs, which are joined into one code point.

// Code points of UTF-8 text; every invalid sequence becomes one U+FFFD and sets *invalid
// (when given).
std::u32string Win32DecodeUtf8(const char* text, size_t bytes, bool* invalid);
// Code points of wide text; lone surrogates and values past U+10FFFF become U+FFFD and
// set *invalid (when given).
std::u32string Win32WideToCodePoints(const wchar_t* text, size_t chars, bool* invalid);
// Appends one code point (at most U+10FFFF) as UTF-8.
void Win32AppendUtf8(std::string& out, char32_t c);

// UTF-8 of the whole wide text (NULs included) and back; invalid input becomes U+FFFD.
std::string Win32ToUtf8(const std::wstring& text);
std::wstring Win32FromUtf8(const std::string& text);
// The strict forms: false, with out empty, when the text holds anything invalid.
bool Win32ToUtf8Strict(const std::wstring& text, std::string& out);
bool Win32FromUtf8Strict(const std::string& text, std::wstring& out);
