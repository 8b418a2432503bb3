#pragma once
#include <string>
#include <vector>

// Text conversions. Input ends at its first NUL; an empty or failed conversion gives "".
std::string WStringToUtf8(const std::wstring& text);
std::wstring Utf8ToWString(const std::string& text);
// To the ANSI code page; unmappable characters become the system's default character.
std::string WStringToAnsi(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);

// printf-style formatting with Microsoft's rules (see WinFormat.h); "" for a malformed format.
std::wstring FormatWString(const wchar_t* format, ...);
std::string FormatString(const char* format, ...);

// A language text with its placeholders filled, the text itself never read as a format:
// each placeholder ('%', then any of the flags "-+ #0", digits and '.', the sizes h, l, ll
// and I64, and a conversion letter) takes the next of values in order, whatever its letter;
// "%%" is one '%'; placeholders beyond the values and a '%' that starts none stay as they
// are. Values are inserted as they are and not searched again.
std::wstring FillLanguageText(const std::wstring& text, const std::vector<std::wstring>& values);

// Copy of text with every occurrence of what (not empty) replaced; inserted text is not searched again.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with);
// Lower-cases 'A'-'Z' only.
void ToLowerInPlace(std::string& text);
// Upper-cases 'a'-'z' only.
void ToUpperInPlace(std::string& text);
// Drops every trailing '\' and '/', except from a drive root such as "C:\".
std::wstring TrimTrailingSlash(const std::wstring& path);
