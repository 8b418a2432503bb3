#pragma once
#include <string>

// Text conversions. Input ends at its first NUL; an empty or failed conversion gives "".
std::string WStringToUtf8(const std::wstring& text);
std::wstring Utf8ToWString(const std::string& text);
// To the ANSI code page; unmappable characters become the system's default character.
std::string WStringToAnsi(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);

// printf-style formatting with Microsoft's rules (see WinFormat.h); "" for a malformed format.
std::wstring FormatWString(const wchar_t* format, ...);
std::string FormatString(const char* format, ...);

// Copy of text with every occurrence of what (not empty) replaced; inserted text is not searched again.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with);
// Lower-cases 'A'-'Z' only.
void ToLowerInPlace(std::string& text);
// Upper-cases 'a'-'z' only.
void ToUpperInPlace(std::string& text);
// Drops every trailing '\' and '/', except from a drive root such as "C:\".
std::wstring TrimTrailingSlash(const std::wstring& path);
