/*
 * Converts between code-page bytes and wide text by way of Unicode code points. UTF-8 goes through
 * the Win32Utf8 helpers and every other code page through iconv via UTF-32LE. CP_ACP and CP_OEMCP
 * resolve to two process-wide atomic settings, which start as UTF-8 and which any thread may
 * change.
 */
#include "WinCodePage.h"
#include "WinError.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

std::atomic<UINT> g_ansiCodePage{CP_UTF8};
std::atomic<UINT> g_oemCodePage{CP_UTF8};

const char32_t kReplacement = 0xFFFD;

UINT Resolve(UINT codePage)
{
    if (codePage == CP_ACP) return g_ansiCodePage.load();
    if (codePage == CP_OEMCP) return g_oemCodePage.load();
    return codePage;
}

// Code pages not listed become "CP" plus the number; if iconv_open rejects that name, the
// conversion fails with ERROR_INVALID_PARAMETER.
std::string IconvName(UINT codePage)
{
    switch (codePage) {
    case 936:
        return "GBK";
    case 54936:
        return "GB18030";
    case 932:
        return "CP932";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 1200:
        return "UTF-16LE";
    default:
        return "CP" + std::to_string(codePage);
    }
}

class CIconv {
public:
    // m_cd holds (iconv_t)-1 when iconv_open fails. Ok checks for that before any use, and the
    // destructor does not close it.
    CIconv(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~CIconv()
    {
        if (Ok()) iconv_close(m_cd);
    }
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts one whole piece; false when some input cannot be converted.
    bool Convert(const char* in, size_t inLen, std::string& out)
    {
        // Resets the shift state, so each piece converts as if it stood alone and is not affected
        // by the previous call.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[64];
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof(buf);
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, dst - buf);
            // E2BIG only means the 64-byte buffer filled, so the loop drains it and goes on. Any
            // other error, including an incomplete sequence, fails the piece.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* dst = buf;
        size_t room = sizeof(buf);
        iconv(m_cd, nullptr, nullptr, &dst, &room);
        out.append(buf, dst - buf);
        return true;
    }

private:
    iconv_t m_cd;
};

bool DecodeCodePage(UINT cp, const char* s, size_t n, std::u32string& out, bool* invalid)
{
    if (cp == CP_UTF8) {
        out = Win32DecodeUtf8(s, n, invalid);
        return true;
    }
    CIconv cv("UTF-32LE", IconvName(cp));
    if (!cv.Ok()) return false;
    // Byte by byte growth keeps one bad byte from spoiling the rest.
    size_t i = 0;
    while (i < n) {
        std::string piece;
        size_t take = 1;
        bool ok = false;
        // Tries prefixes of 1 to 4 bytes until one yields a whole UTF-32 unit. For a two-byte
        // character, the one-byte prefix is incomplete and fails, and take stops at 2.
        for (; take <= 4 && i + take <= n; ++take) {
            piece.clear();
            if (cv.Convert(s + i, take, piece) && piece.size() >= 4) {
                ok = true;
                break;
            }
        }
        // When no prefix converts, one U+FFFD stands for the first byte only, and decoding resumes
        // at the next byte.
        if (!ok) {
            out.push_back(kReplacement);
            if (invalid) *invalid = true;
            ++i;
            continue;
        }
        for (size_t k = 0; k + 3 < piece.size(); k += 4) {
            char32_t c = static_cast<unsigned char>(piece[k]) | (static_cast<unsigned char>(piece[k + 1]) << 8) |
                         (static_cast<unsigned char>(piece[k + 2]) << 16) |
                         (static_cast<char32_t>(static_cast<unsigned char>(piece[k + 3])) << 24);
            out.push_back(c);
        }
        i += take;
    }
    return true;
}

bool EncodeCodePage(UINT cp, const std::u32string& text, std::string& out, char defaultChar, bool* usedDefault)
{
    if (cp == CP_UTF8) {
        for (char32_t c : text) Win32AppendUtf8(out, c);
        return true;
    }
    CIconv cv(IconvName(cp), "UTF-32LE");
    if (!cv.Ok()) return false;
    for (char32_t c : text) {
        // ASCII is copied without iconv, so it never takes the default character.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Each point is encoded alone as four little-endian bytes, for example U+00E9 as E9 00 00
        // 00, so one unmappable point costs only its own default character.
        unsigned char le[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
        std::string piece;
        if (cv.Convert(reinterpret_cast<const char*>(le), 4, piece) && !piece.empty()) {
            out += piece;
        } else {
            out.push_back(defaultChar);
            if (usedDefault) *usedDefault = true;
        }
    }
    return true;
}

} // namespace

UINT GetACP()
{
    return g_ansiCodePage.load();
}
UINT GetOEMCP()
{
    return g_oemCodePage.load();
}
void Win32SetAnsiCodePage(UINT codePage)
{
    // Passing CP_ACP itself resets the setting to UTF-8 instead of storing the symbolic value.
    g_ansiCodePage = codePage == CP_ACP ? CP_UTF8 : codePage;
}
void Win32SetOemCodePage(UINT codePage)
{
    g_oemCodePage = codePage == CP_OEMCP ? CP_UTF8 : codePage;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outChars)
{
    // A zero length is an error here, not an empty result; -1 is the only negative length allowed.
    if (!text || bytes == 0 || bytes < -1 || outChars < 0 || (outChars > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted: "ab" gives n = 3 and a result of 3.
    size_t n = bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    std::u32string cps;
    bool invalid = false;
    if (!DecodeCodePage(Resolve(codePage), text, n, cps, &invalid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Invalid bytes have already become U+FFFD; this flag turns that into a failure instead.
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A zero outChars is a size query: out is not touched, and the count of code points is
    // returned.
    if (outChars == 0) return static_cast<int>(cps.size());
    if (cps.size() > static_cast<size_t>(outChars)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (size_t i = 0; i < cps.size(); ++i) out[i] = static_cast<wchar_t>(cps[i]);
    return static_cast<int>(cps.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int chars, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    if (!text || chars == 0 || chars < -1 || outBytes < 0 || (outBytes > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = Resolve(codePage);
    // UTF-8 takes no default character, so passing either pointer with it is refused.
    if (cp == CP_UTF8 && (defaultChar || usedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = chars == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(chars);
    bool invalid = false;
    std::u32string cps = Win32WideToCodePoints(text, n, &invalid);
    // Only UTF-8 honours WC_ERR_INVALID_CHARS; other code pages encode whatever points came back.
    if (invalid && cp == CP_UTF8 && (flags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    std::string bytesOut;
    bool used = false;
    if (!EncodeCodePage(cp, cps, bytesOut, defaultChar ? *defaultChar : '?', &used)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // This is set before the size checks, so a size query or a too-small buffer still reports
    // whether the default was used.
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    if (outBytes == 0) return static_cast<int>(bytesOut.size());
    if (bytesOut.size() > static_cast<size_t>(outBytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, bytesOut.data(), bytesOut.size());
    return static_cast<int>(bytesOut.size());
}
