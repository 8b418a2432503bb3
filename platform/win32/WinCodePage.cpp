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

// Decodes UTF-8; every invalid sequence becomes one U+FFFD.
std::u32string DecodeUtf8(const unsigned char* s, size_t n, bool* invalid)
{
    std::u32string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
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
            while (got < len && i + got < n && (s[i + got] & 0xC0) == 0x80) {
                cp = (cp << 6) | (s[i + got] & 0x3F);
                ++got;
            }
        }
        if (!len || got < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            if (invalid) *invalid = true;
            i += len && got > 1 ? got : 1;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Wide text may hold UTF-16 surrogate pairs (text that came from a UTF-16 source): join them.
std::u32string WideToCodePoints(const wchar_t* s, size_t n, bool* invalid)
{
    std::u32string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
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

void AppendUtf8(std::string& out, char32_t c)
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

class CIconv {
public:
    CIconv(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~CIconv()
    {
        if (Ok()) iconv_close(m_cd);
    }
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Converts one whole piece; false when some input cannot be converted.
    bool Convert(const char* in, size_t inLen, std::string& out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[64];
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof(buf);
            size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buf, dst - buf);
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
        out = DecodeUtf8(reinterpret_cast<const unsigned char*>(s), n, invalid);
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
        for (; take <= 4 && i + take <= n; ++take) {
            piece.clear();
            if (cv.Convert(s + i, take, piece) && piece.size() >= 4) {
                ok = true;
                break;
            }
        }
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
        for (char32_t c : text) AppendUtf8(out, c);
        return true;
    }
    CIconv cv(IconvName(cp), "UTF-32LE");
    if (!cv.Ok()) return false;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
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
    g_ansiCodePage = codePage == CP_ACP ? CP_UTF8 : codePage;
}
void Win32SetOemCodePage(UINT codePage)
{
    g_oemCodePage = codePage == CP_OEMCP ? CP_UTF8 : codePage;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outChars)
{
    if (!text || bytes == 0 || bytes < -1 || outChars < 0 || (outChars > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = bytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    std::u32string cps;
    bool invalid = false;
    if (!DecodeCodePage(Resolve(codePage), text, n, cps, &invalid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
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
    if (cp == CP_UTF8 && (defaultChar || usedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = chars == -1 ? std::wcslen(text) + 1 : static_cast<size_t>(chars);
    bool invalid = false;
    std::u32string cps = WideToCodePoints(text, n, &invalid);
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
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
    if (outBytes == 0) return static_cast<int>(bytesOut.size());
    if (bytesOut.size() > static_cast<size_t>(outBytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, bytesOut.data(), bytesOut.size());
    return static_cast<int>(bytesOut.size());
}

std::string Win32ToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : WideToCodePoints(text.c_str(), text.size(), nullptr)) AppendUtf8(out, c);
    return out;
}

std::wstring Win32FromUtf8(const std::string& text)
{
    std::u32string cps = DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr);
    return std::wstring(cps.begin(), cps.end());
}
