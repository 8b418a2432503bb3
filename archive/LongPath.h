#pragma once
#include <functional>
#include <string>

// Character classes of Windows-form paths: both separators count.
inline bool IsPathSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

inline bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Runs op on the forms of path that the long-path rule allows, in order, until
// one succeeds; false (with op's last error) when none does.
bool WithLongPath(const std::wstring& path, const std::function<bool(const std::wstring&)>& op);
