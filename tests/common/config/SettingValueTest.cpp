/*
 * Checks the setting text helpers case by case. IntOrDefault reads a leading integer after
 * whitespace and clamps it to the int range. StringOrDefault replaces only empty text, and
 * IntToText prints plain decimal.
 */
#include <gtest/gtest.h>

#include "config/SettingValue.h"

namespace {

TEST(SettingValueTest, IntOrDefaultReadsTheLeadingNumber)
{
    struct Case {
        const char* text;
        int defaultValue;
        int expected;
    };
    // The default comes back only for empty text. Text without digits gives 0, as {"x", 1, 0} and
    // {" ", 3, 0} show. Out-of-range values saturate: "2147483648" gives 2147483647.
    const Case cases[] = {
        {"", 7, 7},
        {"0", 1, 0},
        {"1x", 0, 1},
        {"x", 1, 0},
        {"  42", 0, 42},
        {"\t\n-17z", 0, -17},
        {"+5", 0, 5},
        {"-", 3, 0},
        {" ", 3, 0},
        {"2147483647", 0, 2147483647},
        {"2147483648", 0, 2147483647},
        {"99999999999999999999", 0, 2147483647},
        {"-2147483648", 0, -2147483647 - 1},
        {"-2147483649", 0, -2147483647 - 1},
        {"33810", 14, 33810},
        {"1 2", 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, IntOrDefault(c.text, c.defaultValue)) << '"' << c.text << '"';
}

TEST(SettingValueTest, StringOrDefaultAndIntToText)
{
    EXPECT_EQ("d", StringOrDefault("", "d"));
    EXPECT_EQ(" ", StringOrDefault(" ", "d"));
    EXPECT_EQ("0", IntToText(0));
    EXPECT_EQ("-12", IntToText(-12));
    EXPECT_EQ("33810", IntToText(33810));
}

} // namespace
