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
    EXPECT_EQ("ab", WStringToUtf8(std::wstring(L"ab\0cd", 5)));
    EXPECT_EQ(L"ab", Utf8ToWString(std::string("ab\0cd", 5)));
    EXPECT_EQ(L"\uFFFD", Utf8ToWString("\xff"));
}

TEST(StringUtil, AnsiFollowsTheCodePageSetting)
{
    Win32SetAnsiCodePage(936);
    EXPECT_EQ("\xd6\xd0\xce\xc4", WStringToAnsi(L"\u4e2d\u6587"));
    EXPECT_EQ("\xd6\xd0", Utf8ToAnsi("\xe4\xb8\xad"));
    EXPECT_EQ("", Utf8ToAnsi(""));
    Win32SetAnsiCodePage(1252);
    EXPECT_EQ("?", WStringToAnsi(L"\u4e2d"));
    Win32SetAnsiCodePage(CP_UTF8);
}

TEST(StringUtil, FormatAndReplace)
{
    EXPECT_EQ(L"abcd", FormatWString(L"%s%s", L"ab", L"cd"));
    EXPECT_EQ("v1.2-7", FormatString("v%s-%d", "1.2", 7));
    EXPECT_EQ(L"", FormatWString(L"bad %"));
    EXPECT_EQ(L"\\\\", ReplaceAll(L"\\\\\\\\", L"\\\\", L"\\"));
    EXPECT_EQ(L"aXXbXX", ReplaceAll(L"aXbX", L"X", L"XX")); // inserted text is not searched again
    EXPECT_EQ(L"abc", ReplaceAll(L"abc", L"", L"z"));
    std::string s = "AbC-\xc3\x89z";
    ToLowerInPlace(s);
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
