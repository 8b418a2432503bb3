/*
 * Tests the text helpers: conversions between wide, UTF-8 and ANSI strings, printf-style
 * formatting, replacement, lowercasing, trailing-slash trimming, and FillLanguageText, which fills
 * placeholders in order. Each case that changes the ANSI code page sets it back to UTF-8 at the
 * end.
 */
#include "StringUtil.h"
#include <Win32.h>
#include <gtest/gtest.h>

TEST(StringUtil, ConversionsStopAtNulAndGiveEmptyOnNothing)
{
    EXPECT_EQ("a\xc3\xa9", WStringToUtf8(L"a\u00e9"));
    EXPECT_EQ(L"a\u00e9", Utf8ToWString("a\xc3\xa9"));
    EXPECT_EQ("", WStringToUtf8(L""));
    EXPECT_EQ(L"", Utf8ToWString(""));
    EXPECT_EQ("", WStringToAnsi(L""));
    // Conversion stops at the first NUL, even when the string holds more characters after it.
    EXPECT_EQ("ab", WStringToUtf8(std::wstring(L"ab\0cd", 5)));
    EXPECT_EQ(L"ab", Utf8ToWString(std::string("ab\0cd", 5)));
    // A byte that is not valid UTF-8 becomes the replacement character U+FFFD.
    EXPECT_EQ(L"\uFFFD", Utf8ToWString("\xff"));
}

TEST(StringUtil, AnsiFollowsTheCodePageSetting)
{
    Win32SetAnsiCodePage(936);
    EXPECT_EQ("\xd6\xd0\xce\xc4", WStringToAnsi(L"\u4e2d\u6587"));
    EXPECT_EQ("\xd6\xd0", Utf8ToAnsi("\xe4\xb8\xad"));
    EXPECT_EQ("", Utf8ToAnsi(""));
    Win32SetAnsiCodePage(1252);
    // A character the code page cannot hold becomes ?.
    EXPECT_EQ("?", WStringToAnsi(L"\u4e2d"));
    Win32SetAnsiCodePage(CP_UTF8);
}

TEST(StringUtil, FormatAndReplace)
{
    EXPECT_EQ(L"abcd", FormatWString(L"%s%s", L"ab", L"cd"));
    EXPECT_EQ("v1.2-7", FormatString("v%s-%d", "1.2", 7));
    // A format that ends in a lone % gives an empty string.
    EXPECT_EQ(L"", FormatWString(L"bad %"));
    // Replacement runs left to right over non-overlapping matches, so four backslashes become two;
    // an empty pattern leaves the text unchanged.
    EXPECT_EQ(L"\\\\", ReplaceAll(L"\\\\\\\\", L"\\\\", L"\\"));
    EXPECT_EQ(L"aXXbXX", ReplaceAll(L"aXbX", L"X", L"XX")); // inserted text is not searched again
    EXPECT_EQ(L"abc", ReplaceAll(L"abc", L"", L"z"));
    std::string s = "AbC-\xc3\x89z";
    ToLowerInPlace(s);
    // Only ASCII letters are lowered; the bytes of the accented capital stay as they were.
    EXPECT_EQ("abc-\xc3\x89z", s);
}

TEST(StringUtil, TrimTrailingSlashTable)
{
    struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"C:\\", L"C:\\"}, {L"c:\\", L"c:\\"}, {L"C:\\a\\\\/", L"C:\\a"}, {L"C:/", L"C:"},
        {L"\\\\", L""},     {L"", L""},         {L"abc", L"abc"},          {L"1:\\", L"1:"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.out), TrimTrailingSlash(c.in)) << Win32ToUtf8(c.in);
}

// Language texts are filled, never read as formats: whatever the letter of a placeholder,
// it takes the next value; the rest stays as written.
TEST(StringUtil, LanguageTextsAreFilledInOrderAndNeverReadAsFormats)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> values;
        const wchar_t* filled;
    } rows[] = {
        {L"Current Version: %s Latest Version: %s", {L"1.0", L"2.0"}, L"Current Version: 1.0 Latest Version: 2.0"},
        {L"Extracting: %d%%", {L"50"}, L"Extracting: 50%"},
        {L"Free up %0.1lfMB", {L"12.5"}, L"Free up 12.5MB"},
        {L"code: %d, %s", {L"%s", L"C:\\x %d"}, L"code: %s, C:\\x %d"},
        {L"%s %s %n %I64d", {L"a"}, L"a %s %n %I64d"},
        {L"100% sure %", {L"x"}, L"100xure %"},
        {L"", {L"x"}, L""},
        {L"no placeholder", {}, L"no placeholder"},
        {L"trailing %", {L"x"}, L"trailing %"},
        {L"%-08.3ls|%ld|%hu", {L"a", L"b", L"c"}, L"a|b|c"},
    };
    // In the 100% sure row, % s with a blank between them is one placeholder, so x replaces it. A
    // trailing %, and placeholders left over once the values run out, stay as written, while %%
    // becomes %.
    for (const auto& row : rows) EXPECT_EQ(row.filled, FillLanguageText(row.text, row.values)) << row.text;
}
