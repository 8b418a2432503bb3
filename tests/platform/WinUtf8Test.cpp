/*
 * Tests the layer's UTF-8 ↔ wide conversions. The lenient forms turn each invalid case below into
 * a single U+FFFD. The strict forms return false and empty their output argument. Text containing
 * NUL characters and characters outside the BMP converts in both directions without loss.
 */
#include <gtest/gtest.h>

#include <string>

#include "WinUtf8.h"

namespace {

// Each invalid input: what the lenient form makes of it; the strict form refuses it.
struct Invalid {
    const char* name;
    std::string utf8;
    std::wstring lenient;
};

} // namespace

TEST(WinUtf8, LenientFormReplacesAndStrictFormRefusesInvalidUtf8)
{
    const Invalid cases[] = {
        {"stray byte", "a\xff", L"a\uFFFD"},
        {"cut short", "\xe4\xb8", L"\uFFFD"},
        {"overlong", "\xc0\xaf", L"\uFFFD"},
        {"surrogate", "\xed\xa0\x80", L"\uFFFD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", L"\uFFFD"},
    };
    for (const Invalid& c : cases) {
        EXPECT_EQ(Win32FromUtf8(c.utf8), c.lenient) << c.name;
        // The output starts non-empty, which shows that a failing strict call empties it rather
        // than leaving it untouched.
        std::wstring out = L"old";
        EXPECT_FALSE(Win32FromUtf8Strict(c.utf8, out)) << c.name;
        EXPECT_EQ(out, L"") << c.name;
    }
}

TEST(WinUtf8, WholeTextWithNulsRoundTripsInBothForms)
{
    // The explicit length keeps the embedded NUL; the five characters are a, é, NUL, one CJK
    // character and one emoji held in a single wchar_t.
    std::wstring text(L"a\u00e9\0\u4e2d\U0001F600", 5);
    // 11 bytes: 1 + 2 + 1 + 3 + 4 for the five characters in order.
    std::string utf8("a\xc3\xa9\0\xe4\xb8\xad\xf0\x9f\x98\x80", 11);
    EXPECT_EQ(Win32ToUtf8(text), utf8);
    EXPECT_EQ(Win32FromUtf8(utf8), text);
    std::string strictUtf8;
    std::wstring strictWide;
    EXPECT_TRUE(Win32ToUtf8Strict(text, strictUtf8));
    EXPECT_TRUE(Win32FromUtf8Strict(utf8, strictWide));
    EXPECT_EQ(strictUtf8, utf8);
    EXPECT_EQ(strictWide, text);
}

TEST(WinUtf8, SurrogatesInWideText)
{
    // A UTF-16 pair that reached wide text is one character; a lone half is invalid.
    std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    std::string out;
    EXPECT_TRUE(Win32ToUtf8Strict(pair, out));
    EXPECT_EQ(out, "\xf0\x9f\x98\x80");
    std::wstring lone = {L'a', static_cast<wchar_t>(0xDC00)};
    // A lone low half becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(Win32ToUtf8(lone), "a\xef\xbf\xbd");
    EXPECT_FALSE(Win32ToUtf8Strict(lone, out));
    // The failed strict call also emptied out, which the previous test had filled.
    EXPECT_EQ(out, "");
}
