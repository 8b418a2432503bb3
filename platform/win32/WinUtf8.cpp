/*
 * Converts between UTF-8, wide text and code points, with std::u32string in the middle.
 * Win32DecodeUtf8 and Win32WideToCodePoints turn their input into code points, put U+FFFD in place
 * of each bad sequence and set a flag. Win32AppendUtf8 encodes code points back to UTF-8. The
 * lenient converters ignore the flag, and the strict ones fail when it is set.
 */
#include "WinUtf8.h"

namespace {

const char32_t kReplacement = 0xFFFD;

} // namespace

std::u32string Win32DecodeUtf8(const char* text, size_t n, bool* invalid)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    std::u32string out;
    // UTF-8 never yields more code points than bytes, so n is an upper bound.
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // len stays 0 for a stray continuation byte or a lead byte from 0xF8 up, and that byte
        // then counts as one bad byte.
        int len = 0;
        char32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        int got = 1;
        if (len) {
            // Stops at the first byte that is not a continuation, or at the end. For example, C3
            // A9 gives cp = (0x03 << 6) | 0x29 = 0xE9.
            while (got < len && i + got < n && (s[i + got] & 0xC0) == 0x80) {
                cp = (cp << 6) | (s[i + got] & 0x3F);
                ++got;
            }
        }
        // Rejects truncated sequences, overlong forms (C0 80 decodes to 0, below min 0x80), values
        // past U+10FFFF and surrogate code points.
        if (!len || got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            if (invalid) *invalid = true;
            // A bad sequence is skipped as far as its continuation bytes went. E2 82 41 yields one
            // U+FFFD and then 'A', and C0 80 yields a single U+FFFD.
            i += len && got > 1 ? got : 1;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::u32string Win32WideToCodePoints(const wchar_t* s, size_t n, bool* invalid)
{
    std::u32string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
        // Only a high surrogate followed directly by a low one is joined: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && static_cast<char32_t>(s[i + 1]) >= 0xDC00 &&
            static_cast<char32_t>(s[i + 1]) <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00));
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            out.push_back(kReplacement);
            if (invalid) *invalid = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The length follows from the value: 0xE9 is below 0x800, so it becomes the two bytes C3 A9.
void Win32AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out.push_back(static_cast<char>(c));
    else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Win32ToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Win32WideToCodePoints(text.c_str(), text.size(), nullptr)) Win32AppendUtf8(out, c);
    return out;
}

std::wstring Win32FromUtf8(const std::string& text)
{
    std::u32string cps = Win32DecodeUtf8(text.data(), text.size(), nullptr);
    // Each code point becomes exactly one wchar_t.
    return std::wstring(cps.begin(), cps.end());
}

bool Win32ToUtf8Strict(const std::wstring& text, std::string& out)
{
    out.clear();
    bool invalid = false;
    std::u32string cps = Win32WideToCodePoints(text.c_str(), text.size(), &invalid);
    // Nothing is encoded unless every unit was valid.
    if (invalid) return false;
    out.reserve(text.size());
    for (char32_t c : cps) Win32AppendUtf8(out, c);
    return true;
}

bool Win32FromUtf8Strict(const std::string& text, std::wstring& out)
{
    out.clear();
    bool invalid = false;
    std::u32string cps = Win32DecodeUtf8(text.data(), text.size(), &invalid);
    if (invalid) return false;
    out.assign(cps.begin(), cps.end());
    return true;
}
