#pragma once
#include <cstdarg>
#include <string>
#include "WinTypes.h"

// printf-style formatting with Microsoft's rules, whatever the C library does:
// in a wide format %s and %c take wide arguments and %S and %C narrow ones (the
// other way round in a narrow format); %hs/%hc are always narrow, %ls/%lc/%ws/%wc
// always wide; %d, %ld, %i, %u, %x, %o and %c take 32-bit values; %lld, %I64d and
// %I64u take 64-bit ones, %Id/%Iu/%zu pointer-sized ones; %p prints 16 upper-case
// digits. A null string argument prints "(null)". A width or precision above
// 1,048,576 (written, or passed for '*', INT_MIN included) is refused, not
// clamped: the format counts as malformed. A negative '*' precision counts as
// none. false in *ok means a malformed format (the result is then empty).
std::wstring Win32FormatWideV(const wchar_t* format, va_list args, bool* ok = nullptr);
std::string Win32FormatNarrowV(const char* format, va_list args, bool* ok = nullptr);

// Formats into a caller's buffer of at most 1024 characters, as user32's wsprintf.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
