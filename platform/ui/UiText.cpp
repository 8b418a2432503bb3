/*
 * Passes kit text to the Win32 layer's UTF-8 codec.
 */
#include "UiText.h"

#include "WinUtf8.h"

std::string UiToUtf8(const std::wstring& text)
{
    return Win32ToUtf8(text);
}

std::wstring UiFromUtf8(const std::string& text)
{
    return Win32FromUtf8(text);
}
