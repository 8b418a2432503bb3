/*
 * Percent-encodes text for HTTP addresses in two strengths. Whole URLs escape only bytes outside
 * printable ASCII '!'..'~'; single components escape everything but the unreserved set. EncodeUrl
 * converts ANSI-code-page text to UTF-8 through UTF-16 and passes it to EncodeUtf8Url, which
 * rejects invalid UTF-8 before escaping; both escapers share AppendEscape.
 */
#include "CURLEncode.h"

#include "Win32.h"

#include <cstring>
#include <vector>

namespace {

void AppendEscape(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    // High nibble first: byte 0xE4 gives "%E4", since 0xE4 >> 4 is 14 ('E') and 0xE4 & 15 is 4.
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// ANSI text through UTF-16 to UTF-8, as the HTTP library expects addresses.
bool AnsiToUtf8(const char* text, std::string& utf8)
{
    int length = static_cast<int>(std::strlen(text));
    // Empty input succeeds with nothing written, because the conversion calls report a zero length
    // as failure.
    if (length == 0) return true;
    // The first call, with no buffer, asks for the UTF-16 length; the second fills the buffer and
    // must produce exactly that many units.
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wideLength <= 0) return false;
    std::vector<WCHAR> wide(static_cast<size_t>(wideLength));
    if (MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), wideLength) != wideLength) return false;
    int utf8Length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (utf8Length <= 0) return false;
    utf8.resize(static_cast<size_t>(utf8Length));
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0], utf8Length, nullptr, nullptr) ==
           utf8Length;
}

} // namespace

std::string CURLEncode::EncodeUrl(const char* text) const
{
    std::string utf8;
    if (text == nullptr || !AnsiToUtf8(text, utf8)) return std::string();
    return EncodeUtf8Url(utf8);
}

std::string CURLEncode::EncodeUtf8Url(const std::string& utf8) const
{
    // MB_ERR_INVALID_CHARS makes the size query fail on malformed UTF-8, so such input yields "";
    // an empty string skips the check because a zero-length query would count as failure.
    if (!utf8.empty() &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0) <= 0)
        return std::string();
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        unsigned char byte = static_cast<unsigned char>(c);
        // Space, DEL and every byte of a multi-byte sequence are escaped ("a b" gives "a%20b");
        // '%', '?' and '&' pass through, so existing escapes are not doubled.
        if (byte >= 0x21 && byte <= 0x7e)
            out += c;
        else
            AppendEscape(out, byte);
    }
    return out;
}

std::string CURLEncode::EncodeComponent(const std::string& text) const
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // '/', '&', '=' and space are escaped too: "a b&c" gives "a%20b%26c".
        if (IsUnreserved(byte))
            out += c;
        else
            AppendEscape(out, byte);
    }
    return out;
}
