/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page, formats printf-style strings and
 * provides small text helpers. The UTF-8 conversions go through the Win32 helpers. The ANSI
 * conversion uses WideTo, which first measures the converted length and then converts into a
 * buffer of that size. FillLanguageText walks a language text once: it copies ordinary characters
 * and swaps each recognised placeholder for the next value, so caller text never reaches a
 * formatter.
 */
#include "StringUtil.h"
#include <Win32.h>
#include <cctype>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// A length of -1 makes WideCharToMultiByte stop at the first NUL and count it. A result of 1
// therefore means only the terminator and gives "". Building the string from buf.data() keeps only
// the text before that NUL.
std::string WideTo(UINT codePage, const std::wstring& text)
{
    if (text.empty() || text[0] == L'\0') return "";
    int n = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::vector<char> buf(static_cast<size_t>(n));
    if (WideCharToMultiByte(codePage, 0, text.c_str(), -1, buf.data(), n, nullptr, nullptr) <= 1) return "";
    return std::string(buf.data());
}

} // namespace

std::string WStringToUtf8(const std::wstring& text)
{
    return Win32ToUtf8(text.c_str());
}

std::string WStringToAnsi(const std::wstring& text)
{
    return WideTo(CP_ACP, text);
}

std::wstring Utf8ToWString(const std::string& text)
{
    return Win32FromUtf8(text.c_str());
}

std::string Utf8ToAnsi(const std::string& text)
{
    std::wstring wide = Utf8ToWString(text);
    return wide.empty() ? "" : WStringToAnsi(wide);
}

std::wstring FormatWString(const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::wstring out = Win32FormatWideV(format, ap);
    va_end(ap);
    return out;
}

std::string FormatString(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out = Win32FormatNarrowV(format, ap);
    va_end(ap);
    return out;
}

// Example: "%s has %5.2f%%" with values {"A","B"} works as follows. "%s" takes A. "%5.2f" skips
// its flags and digits up to 'f' and takes B. "%%" becomes one '%'. The result is "A has B%".
std::wstring FillLanguageText(const std::wstring& text, const std::vector<std::wstring>& values)
{
    std::wstring out;
    out.reserve(text.size());
    auto next = values.begin();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'%') {
            out += text[i++];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == L'%') {
            out += L'%';
            i += 2;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && std::wcschr(L"-+ #0123456789.", text[end]) != nullptr && text[end] != L'\0') ++end;
        // end may equal text.size() here; compare accepts that position and simply finds no match.
        if (text.compare(end, 3, L"I64") == 0) {
            end += 3;
        } else {
            while (end < text.size() && (text[end] == L'h' || text[end] == L'l')) ++end;
        }
        // iswalpha also accepts non-ASCII letters, so the < 0x80 test limits conversion letters to
        // ASCII. A sequence such as "% 5" with no letter after it stays literal.
        const bool placeholder = end < text.size() && std::iswalpha(text[end]) && text[end] < 0x80;
        // On a miss only the '%' is copied, and the flags and letters after it are copied as
        // ordinary text by the following iterations.
        if (!placeholder || next == values.end()) {
            out += text[i++];
            continue;
        }
        out += *next++;
        i = end + 1;
    }
    return out;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    std::wstring out = text;
    if (what.empty()) return out;
    size_t pos = 0;
    while ((pos = out.find(what, pos)) != std::wstring::npos) {
        out.replace(pos, what.size(), with);
        // Stepping past the inserted text keeps a replacement that contains what, such as "a" to
        // "aa", from matching again and looping forever.
        pos += with.size();
    }
    return out;
}

void ToLowerInPlace(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void ToUpperInPlace(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::wstring TrimTrailingSlash(const std::wstring& path)
{
    // A three-character drive root like "C:\" is returned untouched, because stripping its
    // backslash would turn it into the drive-relative "C:".
    if (path.size() == 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && path[2] == L'\\')
        return path;
    std::wstring out = path;
    while (!out.empty() && (out.back() == L'\\' || out.back() == L'/')) out.pop_back();
    return out;
}
