/*
 * Tests the Win32 layer's code-page conversions: UTF-8 round trips and replacement characters, the
 * sizing and error rules of MultiByteToWideChar, and the ANSI code page as a setting that changes
 * what CP_ACP converts. ToCp and FromCp call each function twice, first with no buffer to get the
 * length and then into a buffer of exactly that length.
 */
#include <Win32.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::string ToCp(UINT cp, const std::wstring& w, BOOL* used = nullptr)
{
    int n = WideCharToMultiByte(cp, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    // The used-default flag is passed only for non-UTF-8 code pages, because the API requires it
    // to be null with CP_UTF8.
    WideCharToMultiByte(cp, 0, w.c_str(), static_cast<int>(w.size()), &out[0], n, nullptr,
                        cp == CP_UTF8 ? nullptr : used);
    return out;
}

std::wstring FromCp(UINT cp, const std::string& s)
{
    int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), &out[0], n);
    return out;
}

struct CCodePageGuard {
    // Restores UTF-8 even when an ASSERT or exception leaves the test early.
    ~CCodePageGuard() { Win32SetAnsiCodePage(CP_UTF8); }
};

} // namespace

TEST(WinCodePage, Utf8RoundTripsAndReplacesInvalidInput)
{
    std::wstring text = L"a\u00e9\u4e2d\U0001F600";
    EXPECT_EQ("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", ToCp(CP_UTF8, text));
    EXPECT_EQ(text, FromCp(CP_UTF8, ToCp(CP_UTF8, text)));
    // The invalid byte becomes one U+FFFD, and the conversion carries on with "b".
    EXPECT_EQ(L"a\uFFFDb", FromCp(CP_UTF8, "a\xff"
                                           "b"));
    EXPECT_EQ(L"\uFFFD", FromCp(CP_UTF8, "\xe4\xb8"));                                       // cut short
    EXPECT_EQ("\xef\xbf\xbd", ToCp(CP_UTF8, std::wstring(1, static_cast<wchar_t>(0xD800)))); // lone surrogate
    // A UTF-16 pair that reached wide text becomes one character.
    std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ("\xf0\x9f\x98\x80", ToCp(CP_UTF8, pair));
}

TEST(WinCodePage, CountsTerminatorAndRefusesSmallBuffers)
{
    // A length of -1 counts the terminator, so "abc" needs 4 characters.
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
    wchar_t small[2];
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xff", 1, nullptr, 0));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
    // Empty input with length 0 is an error, not a count of zero.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "", 0, nullptr, 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(WinCodePage, AnsiCodePageIsASetting)
{
    CCodePageGuard guard;
    EXPECT_EQ(CP_UTF8, GetACP());
    Win32SetAnsiCodePage(936);
    EXPECT_EQ(936u, GetACP());
    EXPECT_EQ("\xd6\xd0", ToCp(CP_ACP, L"\u4e2d"));
    EXPECT_EQ(L"\u4e2dA", FromCp(CP_ACP, "\xd6\xd0"
                                         "A"));
    Win32SetAnsiCodePage(1252);
    BOOL used = FALSE;
    // Code page 1252 has é as 0xE9 but has no 中, which becomes '?' and sets used.
    EXPECT_EQ("\xe9?", ToCp(CP_ACP, L"\u00e9\u4e2d", &used));
    EXPECT_TRUE(used);
    EXPECT_EQ(L"\u00e9\u20ac", FromCp(CP_ACP, "\xe9\x80"));
}
