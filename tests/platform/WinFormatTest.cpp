/*
 * Checks that the Windows-style formatters produce what a Windows build of the launcher prints:
 * string kinds, integer sizes, padding, refusal of malformed formats and of widths over the limit,
 * and the 1024-character cap of wsprintfW. W and N wrap the wide and narrow va_list formatters so
 * that each case can be written as one call. Format does the same but also keeps the formatter's
 * ok flag and a case name, so a refusal shows which row failed.
 */
#include <Win32.h>
#include <climits>
#include <gtest/gtest.h>

namespace {

std::wstring W(const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::wstring s = Win32FormatWideV(format, ap);
    va_end(ap);
    return s;
}

std::string N(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string s = Win32FormatNarrowV(format, ap);
    va_end(ap);
    return s;
}

struct FormatCase {
    const char* name;
    std::wstring got;
    bool ok;
};

// ok starts true, so a false result can only come from the formatter reporting a refusal through
// the pointer.
FormatCase Format(const char* name, const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    bool ok = true;
    std::wstring s = Win32FormatWideV(format, ap, &ok);
    va_end(ap);
    return FormatCase{name, s, ok};
}

} // namespace

// Results as a Windows build of the launcher prints them.
TEST(WinFormat, WideFormatsFollowMicrosoftRules)
{
    // Each row pairs the formatter's output with the expected text. -1 under %u wraps to 2^32 - 1
    // = 4294967295. %hd of 65537 keeps only the low 16 bits, and 65537 - 65536 = 1. %p pads 0x1234
    // to 16 hex digits. A null %s prints (null). Under %S the narrow input is read as UTF-8, so
    // three bytes can become one wide character.
    struct Case {
        std::wstring got;
        std::wstring want;
    } cases[] = {
        {W(L"%s%s", L"ab", L"cd"), L"abcd"},
        {W(L"%S", "narrow"), L"narrow"},
        {W(L"%hs|%ls|%ws", "h", L"l", L"w"), L"h|l|w"},
        {W(L"%c%C", L'\u00e9', 'a'), L"\u00e9a"},
        {W(L"%d %i %u", -5, 7, -1), L"-5 7 4294967295"},
        {W(L"%ld %lu", static_cast<long>(-1), static_cast<unsigned long>(4000000000u)), L"-1 4000000000"},
        {W(L"%I64d %lld %I64u", -1LL, 1LL << 40, 18446744073709551615ULL), L"-1 1099511627776 18446744073709551615"},
        {W(L"%5d|%-5d|%05d", 42, 42, 42), L"   42|42   |00042"},
        {W(L"%x %X %08X %#x", 255, 255, 0xBEEF, 255), L"ff FF 0000BEEF 0xff"},
        {W(L"%.2f %e", 3.14159, 1.5), L"3.14 1.500000e+00"},
        {W(L"%3d", 7), L"  7"},
        {W(L"%02d:%02d", 9, 5), L"09:05"},
        {W(L"100%%"), L"100%"},
        {W(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {W(L"%.3s|%-4s|%4s", L"abcdef", L"ab", L"ab"), L"abc|ab  |  ab"},
        {W(L"%*d|%-*d", 4, 7, 3, 1), L"   7|1  "},
        {W(L"%p", reinterpret_cast<void*>(0x1234)), L"0000000000001234"},
        {W(L"%hd", 65537), L"1"},
        {W(L"\u65e0\u6cd5 %s", L"x"), L"\u65e0\u6cd5 x"},
        {W(L"%S", "\xe4\xb8\xad"), L"\u4e2d"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, c.got);
}

TEST(WinFormat, NarrowFormatsSwapTheStringKinds)
{
    // In the narrow formatter %s means narrow and %S means wide, the opposite of the wide
    // formatter, while %ws is wide in both.
    EXPECT_EQ("n|w|w", N("%s|%S|%ws", "n", L"w", L"w"));
    // %C takes a wide character and writes it as UTF-8, so one character can become several bytes.
    EXPECT_EQ("a\xc3\xa9", N("%c%C", 'a', L'\u00e9'));
    EXPECT_EQ("-1 4294967295", N("%ld %lu", static_cast<long>(-1), 4294967295UL));
    EXPECT_EQ("(null)", N("%s", static_cast<const char*>(nullptr)));
}

TEST(WinFormat, MalformedFormatsGiveEmptyText)
{
    bool ok = true;
    va_list* none = nullptr;
    (void)none;
    // A lone trailing %, the %n conversion and an unknown conversion such as %y each empty the
    // whole result rather than leaving partial text.
    EXPECT_EQ(L"", W(L"abc%"));
    EXPECT_EQ(L"", W(L"%n", &ok));
    EXPECT_EQ(L"", W(L"%y", 1));
    EXPECT_EQ("", N("tail %"));
}

// A width or precision past the limit refuses the whole format; at the limit it
// still works.
TEST(WinFormat, OversizedWidthsAndPrecisionsAreRefused)
{
    // The width limit is 1048576 (2^20). Every row is one step past a limit, whether given as
    // digits or through *, and INT_MIN, INT_MAX and -INT_MAX from * are all refused.
    const FormatCase refused[] = {
        Format("width 2^31", L"%2147483648d", 1),
        Format("width 2^32+5", L"%4294967301d", 1),
        Format("precision 2^31", L"%.2147483648d", 1),
        Format("string precision 2^31", L"%.2147483648s", L"abc"),
        Format("width INT_MAX", L"%2147483647d", 1),
        Format("star width INT_MIN", L"%*d", INT_MIN, 1),
        Format("star width INT_MAX", L"%*d", INT_MAX, 1),
        Format("star width -INT_MAX", L"%*d", -INT_MAX, 1),
        Format("star precision INT_MAX", L"%.*d", INT_MAX, 1),
        Format("width past limit", L"%1048577s", L"x"),
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(c.ok) << c.name;
        EXPECT_EQ(L"", c.got) << c.name;
    }
    // 1048576 is the largest width accepted, so the padded 7 is exactly that many characters long.
    EXPECT_EQ(1048576u, W(L"%1048576d", 7).size());
    // A negative precision from * counts as no precision, so the string prints whole, even at
    // INT_MIN.
    EXPECT_EQ(L"ab", W(L"%.*s", INT_MIN, L"ab"));
    EXPECT_EQ(L"ab", W(L"%.*s", -1, L"ab"));
    // A negative width from * means left-justify: -3 puts 7 at the left of 3 columns.
    EXPECT_EQ(L"7  |", W(L"%*d|", -3, 7));
    EXPECT_EQ("", N("%*d", INT_MIN, 1));
    // 99999999999 does not fit in 32 bits and is refused like any other width past the limit.
    EXPECT_EQ("", N("%99999999999d", 1));
}

TEST(WinFormat, WsprintfStopsAt1024Characters)
{
    std::wstring big(2000, L'x');
    wchar_t buf[1100];
    // The buffer has room for 1100 characters, but wsprintfW stops at 1024 slots: 1023 characters
    // plus the terminator. The return value does not count the terminator.
    EXPECT_EQ(1023, wsprintfW(buf, L"%s", big.c_str()));
    EXPECT_EQ(std::wstring(1023, L'x'), std::wstring(buf));
    EXPECT_EQ(7, wsprintfW(buf, L"%s-%d", L"abc", 123));
    EXPECT_EQ(std::wstring(L"abc-123"), buf);
}
