/*
 * Implements printf-style formatting for narrow and wide text with one template engine. Format
 * walks the format string and parses each field's flags, width, precision and length modifier,
 * Microsoft's I64, I32 and w included. Numbers are handed back to snprintf through a rebuilt C
 * field and widened byte by byte, while characters and strings are converted between the ANSI code
 * page and wide text and padded here. Width and precision are capped by kMaxField, and %n or an
 * unknown conversion makes the whole format fail. The V functions copy the va_list and return
 * empty text on failure, and the wsprintf functions cut their output to 1023 characters.
 */
#include "WinFormat.h"
#include "WinCodePage.h"
#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Wide32 comes from I32 and is read like Default, as an int.
enum class Size { Default, Short, Long, LongLong, Ptr, Wide32 };

// Flags are kept as narrow characters so NumberFormat can write them back; -1 for width or
// precision means none was given; forceNarrow and forceWide override the string kind implied by
// the conversion letter.
struct CField {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    bool forceNarrow = false;
    bool forceWide = false;
};

// Text kept as code points, so the same engine serves narrow and wide output.
template <class Ch>
struct CSink {
    std::basic_string<Ch> out;
    void Pad(int count, Ch c)
    {
        // A zero or negative count adds nothing, so text wider than its field is never cut.
        if (count > 0) out.append(static_cast<size_t>(count), c);
    }
};

std::wstring NarrowArgToWide(const char* s, int precision)
{
    size_t n = std::strlen(s);
    // Precision limits the bytes converted; if the conversion fails, the result is empty.
    if (precision >= 0 && static_cast<size_t>(precision) < n) n = static_cast<size_t>(precision);
    if (n == 0) return L"";
    int len = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0);
    std::wstring w(static_cast<size_t>(len > 0 ? len : 0), L'\0');
    if (len > 0) MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(n), &w[0], len);
    return w;
}

std::string WideArgToNarrow(const wchar_t* s, int precision)
{
    size_t n = std::wcslen(s);
    if (precision >= 0 && static_cast<size_t>(precision) < n) n = static_cast<size_t>(precision);
    if (n == 0) return "";
    int len = WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string b(static_cast<size_t>(len > 0 ? len : 0), '\0');
    if (len > 0) WideCharToMultiByte(CP_ACP, 0, s, static_cast<int>(n), &b[0], len, nullptr, nullptr);
    return b;
}

std::string NumberFormat(const CField& field, const char* lengthMod, char conv)
{
    // e.g. flags "-", width 5, precision 2, "ll" and 'd' give "%-5.2lld".
    std::string f = "%" + field.flags;
    if (field.width >= 0) f += std::to_string(field.width);
    if (field.precision >= 0) f += "." + std::to_string(field.precision);
    f += lengthMod;
    f.push_back(conv);
    return f;
}

template <class... A>
std::string CFormat(const std::string& field, A... a)
{
    // The first call only measures. A result of zero or less (empty output or an error) gives "",
    // and the buffer holds one extra byte for snprintf's terminator, which is then trimmed.
    int n = std::snprintf(nullptr, 0, field.c_str(), a...);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), field.c_str(), a...);
    out.resize(static_cast<size_t>(n));
    return out;
}

template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, const std::string& s)
{
    // snprintf number output is widened one byte per character.
    for (unsigned char c : s) out.push_back(static_cast<Ch>(c));
}

template <class Ch>
void AppendText(CSink<Ch>& sink, const CField& field, const std::basic_string<Ch>& text)
{
    // e.g. width 6 and text "ab" give 4 padding characters: spaces on the right with '-', zeros on
    // the left with '0' alone, spaces on the left otherwise.
    int pad = field.width - static_cast<int>(text.size());
    bool left = field.flags.find('-') != std::string::npos;
    Ch padChar = (!left && field.flags.find('0') != std::string::npos) ? Ch('0') : Ch(' ');
    if (!left) sink.Pad(pad, padChar);
    sink.out += text;
    if (left) sink.Pad(pad, Ch(' '));
}

// The AsOwn overloads are chosen by a null pointer of the sink's character type, so one call site
// converts into whichever type the sink holds.
std::basic_string<wchar_t> AsOwn(const std::wstring& w, wchar_t*)
{
    return w;
}
std::basic_string<char> AsOwn(const std::wstring& w, char*)
{
    return WideArgToNarrow(w.c_str(), -1);
}
std::basic_string<wchar_t> AsOwnN(const std::string& s, wchar_t*)
{
    return NarrowArgToWide(s.c_str(), -1);
}
std::basic_string<char> AsOwnN(const std::string& s, char*)
{
    return s;
}

// The largest width or precision a field may ask for. A larger one, written in
// the format or passed for '*' (INT_MIN too), makes the format malformed rather
// than overflowing or asking for gigabytes of padding.
constexpr int kMaxField = 1 << 20;

// Reads the digits at p (none reads as 0); false when they pass kMaxField.
template <class Ch>
bool ReadCount(const Ch*& p, int& value)
{
    value = 0;
    // The limit is checked after each digit, so value never grows past about ten times kMaxField
    // and cannot overflow; e.g. "2000000" fails on its seventh digit.
    for (; *p >= Ch('0') && *p <= Ch('9'); ++p) {
        value = value * 10 + static_cast<int>(*p - Ch('0'));
        if (value > kMaxField) return false;
    }
    return true;
}

template <class Ch>
bool Format(const Ch* fmt, va_list ap, std::basic_string<Ch>& result)
{
    // True only for the wchar_t instance; it decides which of s and S reads a narrow argument.
    const bool wideFormat = sizeof(Ch) == sizeof(wchar_t) && !std::is_same<Ch, char>::value;
    CSink<Ch> sink;
    for (const Ch* p = fmt; *p; ++p) {
        if (*p != Ch('%')) {
            sink.out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == Ch('%')) {
            sink.out.push_back(Ch('%'));
            continue;
        }
        CField field;
        while (*p == Ch('-') || *p == Ch('+') || *p == Ch(' ') || *p == Ch('#') || *p == Ch('0'))
            field.flags.push_back(static_cast<char>(*p++));
        if (*p == Ch('*')) {
            int width = va_arg(ap, int);
            // The range check comes before the negation, so INT_MIN never gets negated; e.g. -8
            // becomes flag '-' and width 8.
            if (width < -kMaxField || width > kMaxField) return false;
            if (width < 0) {
                field.flags.push_back('-');
                width = -width;
            }
            field.width = width;
            ++p;
        } else if (*p >= Ch('0') && *p <= Ch('9')) {
            if (!ReadCount(p, field.width)) return false;
        }
        if (*p == Ch('.')) {
            ++p;
            // A '.' with no digits means precision 0.
            field.precision = 0;
            if (*p == Ch('*')) {
                // A negative precision counts as none, as in C.
                int precision = va_arg(ap, int);
                if (precision > kMaxField) return false;
                field.precision = precision < 0 ? -1 : precision;
                ++p;
            } else if (!ReadCount(p, field.precision))
                return false;
        }
        // Length modifiers, Microsoft's included.
        if (*p == Ch('h')) {
            // h also makes %s and %c read a narrow argument; hh is read the same as h.
            field.size = Size::Short;
            field.forceNarrow = true;
            ++p;
            if (*p == Ch('h')) ++p;
        } else if (*p == Ch('l')) {
            ++p;
            if (*p == Ch('l')) {
                field.size = Size::LongLong;
                ++p;
            } else {
                field.size = Size::Long;
                // A single l also makes %s and %c read a wide argument; ll only changes the
                // integer size.
                field.forceWide = true;
            }
        } else if (*p == Ch('w')) {
            field.size = Size::Long;
            field.forceWide = true;
            ++p;
        } else if (*p == Ch('L')) {
            // L is skipped; floating conversions always read a double.
            ++p;
        } else if (*p == Ch('z') || *p == Ch('t') || *p == Ch('j')) {
            field.size = Size::Ptr;
            ++p;
        } else if (*p == Ch('I')) {
            if (p[1] == Ch('6') && p[2] == Ch('4')) {
                field.size = Size::LongLong;
                p += 3;
            } else if (p[1] == Ch('3') && p[2] == Ch('2')) {
                field.size = Size::Wide32;
                p += 3;
            } else {
                field.size = Size::Ptr;
                ++p;
            }
        }
        Ch conv = *p;
        // A format that ends after '%' or its modifiers is malformed.
        if (!conv) return false;
        switch (conv) {
        case Ch('d'):
        case Ch('i'): {
            std::string s;
            if (field.size == Size::LongLong)
                s = CFormat(NumberFormat(field, "ll", 'd'), va_arg(ap, long long));
            else if (field.size == Size::Ptr)
                s = CFormat(NumberFormat(field, "ll", 'd'), static_cast<long long>(va_arg(ap, intptr_t)));
            else if (field.size == Size::Short)
                s = CFormat(NumberFormat(field, "", 'd'), static_cast<short>(va_arg(ap, int)));
            else
                s = CFormat(NumberFormat(field, "", 'd'), va_arg(ap, int));
            AppendAscii(sink.out, s);
            break;
        }
        case Ch('u'):
        case Ch('x'):
        case Ch('X'):
        case Ch('o'): {
            char c = static_cast<char>(conv);
            std::string s;
            if (field.size == Size::LongLong)
                s = CFormat(NumberFormat(field, "ll", c), va_arg(ap, unsigned long long));
            else if (field.size == Size::Ptr)
                s = CFormat(NumberFormat(field, "ll", c), static_cast<unsigned long long>(va_arg(ap, uintptr_t)));
            else if (field.size == Size::Short)
                s = CFormat(NumberFormat(field, "", c), static_cast<unsigned short>(va_arg(ap, unsigned)));
            else
                s = CFormat(NumberFormat(field, "", c), va_arg(ap, unsigned));
            AppendAscii(sink.out, s);
            break;
        }
        case Ch('e'):
        case Ch('E'):
        case Ch('f'):
        case Ch('F'):
        case Ch('g'):
        case Ch('G'):
        case Ch('a'):
        case Ch('A'):
            AppendAscii(sink.out, CFormat(NumberFormat(field, "", static_cast<char>(conv)), va_arg(ap, double)));
            break;
        case Ch('p'): {
            // Flags are dropped and precision 16 forces zero-filled upper-case hex, e.g.
            // "0000000000001234"; the width is kept.
            CField ps = field;
            ps.flags.clear();
            ps.precision = 16;
            AppendAscii(sink.out,
                        CFormat(NumberFormat(ps, "ll", 'X'),
                                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(ap, void*)))));
            break;
        }
        case Ch('c'):
        case Ch('C'): {
            // Without h, l or w, %c reads a narrow argument in a narrow format and %C in a wide
            // one; e.g. "%C" in a wide format reads a narrow char.
            bool narrowArg = field.forceNarrow || (!field.forceWide && ((conv == Ch('c')) != wideFormat));
            std::basic_string<Ch> t;
            if (narrowArg) {
                char c = static_cast<char>(va_arg(ap, int));
                t = AsOwnN(std::string(1, c), static_cast<Ch*>(nullptr));
            } else {
                wchar_t c = static_cast<wchar_t>(va_arg(ap, int));
                t = AsOwn(std::wstring(1, c), static_cast<Ch*>(nullptr));
            }
            CField cs = field;
            // The '0' flag is removed so text is always padded with spaces.
            cs.flags.erase(std::remove(cs.flags.begin(), cs.flags.end(), '0'), cs.flags.end());
            AppendText(sink, cs, t);
            break;
        }
        case Ch('s'):
        case Ch('S'):
        // Z is not 's', so it reads the same kind of argument as S.
        case Ch('Z'): {
            bool narrowArg = field.forceNarrow || (!field.forceWide && ((conv == Ch('s')) != wideFormat));
            std::basic_string<Ch> t;
            if (narrowArg) {
                const char* s = va_arg(ap, const char*);
                std::string b = s ? s : "(null)";
                // Cutting before conversion happens only when the argument is already the output
                // kind; the cut after conversion covers the other case.
                if (field.precision >= 0 && static_cast<size_t>(field.precision) < b.size() && !wideFormat)
                    b.resize(static_cast<size_t>(field.precision));
                t = AsOwnN(b, static_cast<Ch*>(nullptr));
            } else {
                const wchar_t* s = va_arg(ap, const wchar_t*);
                std::wstring w = s ? s : L"(null)";
                if (field.precision >= 0 && static_cast<size_t>(field.precision) < w.size() && wideFormat)
                    w.resize(static_cast<size_t>(field.precision));
                t = AsOwn(w, static_cast<Ch*>(nullptr));
            }
            // Precision counts characters of the output text.
            if (field.precision >= 0 && static_cast<size_t>(field.precision) < t.size())
                t.resize(static_cast<size_t>(field.precision));
            CField ts = field;
            ts.flags.erase(std::remove(ts.flags.begin(), ts.flags.end(), '0'), ts.flags.end());
            AppendText(sink, ts, t);
            break;
        }
        case Ch('n'):
            return false; // never write through an argument
        default:
            return false;
        }
    }
    // result is only written on success, so a failed format leaves it as it was.
    result = std::move(sink.out);
    return true;
}

} // namespace

std::wstring Win32FormatWideV(const wchar_t* format, va_list args, bool* ok)
{
    std::wstring out;
    va_list copy;
    va_copy(copy, args);
    // A null format fails; formatting a copy leaves the caller's args usable.
    bool good = format && Format<wchar_t>(format, copy, out);
    va_end(copy);
    if (ok) *ok = good;
    return good ? out : std::wstring();
}

std::string Win32FormatNarrowV(const char* format, va_list args, bool* ok)
{
    std::string out;
    va_list copy;
    va_copy(copy, args);
    bool good = format && Format<char>(format, copy, out);
    va_end(copy);
    if (ok) *ok = good;
    return good ? out : std::string();
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::wstring s = Win32FormatWideV(format, ap);
    va_end(ap);
    // The caller's buffer must hold 1024 units; a failed format writes an empty string and returns
    // 0, and the count returned excludes the terminator.
    if (s.size() > 1023) s.resize(1023);
    std::wmemcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = Win32FormatNarrowV(format, ap);
    va_end(ap);
    // Same 1023-character cap as the wide version, counted in bytes.
    if (s.size() > 1023) s.resize(1023);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}
