#pragma once
#include <string>

// UTF-8 and wide text conversions of the window kit (wide text is UTF-32 here), through the
// Win32 layer's codec: invalid input becomes U+FFFD.
std::string UiToUtf8(const std::wstring& text);
std::wstring UiFromUtf8(const std::string& text);
