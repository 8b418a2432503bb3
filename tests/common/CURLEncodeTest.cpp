/*
 * Table tests for CURLEncode. EncodeUrl escapes a whole address while keeping its structure, and
 * EncodeComponent escapes a single piece of one. EncodeUrl also converts its input from the ANSI
 * code page to UTF-8 before escaping.
 */
#include "CURLEncode.h"

#include "Win32.h"

#include <gtest/gtest.h>

TEST(CURLEncode, EncodeUrlTable)
{
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"https://cdn.example.com/game/full package.7z", "https://cdn.example.com/game/full%20package.7z"},
        {"https://h/caf\xc3\xa9.zip", "https://h/caf%C3%A9.zip"},
        {"https://h/a%20b?x=1&y=%2F#top", "https://h/a%20b?x=1&y=%2F#top"},
        {"!~", "!~"},
        {"\t\r\n \x7f", "%09%0D%0A%20%7F"},
        {"", ""},
    };
    CURLEncode encoder;
    // EncodeUrl keeps : / ? & = # and existing %XX escapes, and escapes blanks, control bytes and
    // non-ASCII bytes as uppercase %XX, one per byte.
    for (const Case& c : cases) EXPECT_EQ(encoder.EncodeUrl(c.text), c.encoded) << c.text;
}

TEST(CURLEncode, EncodeComponentTable)
{
    struct Case {
        std::string text;
        const char* encoded;
    } cases[] = {
        {"a b&c", "a%20b%26c"},
        {"-._~", "-._~"},
        {"1+1=2", "1%2B1%3D2"},
        {"AZaz09", "AZaz09"},
        {"/?#%:", "%2F%3F%23%25%3A"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    CURLEncode encoder;
    // EncodeComponent leaves only letters, digits and - . _ ~ unchanged; every other byte,
    // including a NUL inside the string and a % sign, becomes %XX.
    for (const Case& c : cases) EXPECT_EQ(encoder.EncodeComponent(c.text), c.encoded) << c.text;
}

TEST(CURLEncode, EncodeUrlConvertsFromTheAnsiCodePage)
{
    // The code page is global to the process, so it is saved here and restored before the checks
    // run, and later cases see it unchanged.
    UINT saved = GetACP();
    CURLEncode encoder;
    Win32SetAnsiCodePage(1252);
    std::string latin = encoder.EncodeUrl("https://h/caf\xe9 \x80.zip");
    Win32SetAnsiCodePage(936);
    std::string chinese = encoder.EncodeUrl("https://h/\xd6\xd0.zip");
    Win32SetAnsiCodePage(saved);
    // Each ANSI character is first turned into its UTF-8 bytes, and each of those bytes is then
    // escaped.
    EXPECT_EQ(latin, "https://h/caf%C3%A9%20%E2%82%AC.zip");
    EXPECT_EQ(chinese, "https://h/%E4%B8%AD.zip");
}
