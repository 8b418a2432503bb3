#include "system/VersionUtil.h"
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct CVersionCase {
    const wchar_t* current;
    const wchar_t* other;
    bool older;
    int relation; // 99: left untouched
};

class VersionUtilTest : public ::testing::TestWithParam<CVersionCase> {};

std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

// Failures print the two versions, not the bytes of the case.
void PrintTo(const CVersionCase& c, std::ostream* os)
{
    *os << '"' << Narrow(c.current) << "\" against \"" << Narrow(c.other) << '"';
}

// A test name from a version: digits and letters kept, '.' as '_', other characters spelled out.
std::string NamePart(const wchar_t* version)
{
    std::string out;
    for (const char ch : Narrow(version)) {
        if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
            out += ch;
        else if (ch == '.')
            out += '_';
        else if (ch == '-')
            out += "minus";
        else if (ch == '+')
            out += "plus";
        else if (ch == ' ')
            out += "blank";
        else
            out += "x";
    }
    return out.empty() ? "empty" : out;
}

} // namespace

TEST_P(VersionUtilTest, ComparesComponentByComponent)
{
    const CVersionCase& c = GetParam();
    int relation = 99;
    EXPECT_EQ(c.older, CompareVersionString(c.current, c.other, &relation));
    EXPECT_EQ(c.relation, relation);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VersionUtilTest,
    ::testing::Values(CVersionCase{L"1.0.0.9", L"1.0.0.10", true, -1}, CVersionCase{L"2.0", L"1.9.9", false, 1},
                      CVersionCase{L"1.0.3.12", L"1.0.3.12", false, 0}, CVersionCase{L"", L"1.0", true, 99},
                      CVersionCase{L"", L"", true, 99}, CVersionCase{L"1.0", L"", false, 99},
                      CVersionCase{L"1.-1", L"1.5", false, 1}, CVersionCase{L"1.5", L"-1", false, 1},
                      CVersionCase{L"1.10", L"1.9", false, 1}, CVersionCase{L"1.9", L"1.10", true, -1},
                      // A missing component counts as 0.
                      CVersionCase{L"1.2", L"1.2.5", true, -1}, CVersionCase{L"1.2.5", L"1.2", false, 1},
                      CVersionCase{L"1.2", L"1.2.0", false, 0}, CVersionCase{L"1.2.0.0", L"1.2", false, 0},
                      // Components read as wcstol reads them.
                      CVersionCase{L" 1.2a", L"1.3", true, -1}, CVersionCase{L"1.x", L"1.0", false, 0},
                      CVersionCase{L"1.99999999999", L"1.2147483647", false, 0}, CVersionCase{L"+3", L"3", false, 0}),
    [](const ::testing::TestParamInfo<CVersionCase>& info) {
        return NamePart(info.param.current) + "_against_" + NamePart(info.param.other);
    });

TEST(VersionUtilNullTest, RelationMayBeLeftOut)
{
    EXPECT_TRUE(CompareVersionString(L"1.0", L"1.1", nullptr));
    EXPECT_FALSE(CompareVersionString(L"1.1", L"1.0", nullptr));
}

// A service may answer with any length of text: the comparison reads each character
// once, so a version of millions of components (far beyond any real one) is compared
// at once instead of copying the rest of the text for every component.
TEST(VersionUtilLongTest, AVersionOfMillionsOfComponentsIsComparedInOnePass)
{
    std::wstring many;
    for (int i = 0; i < 4000000; ++i) many += L"1.";
    int relation = 99;
    EXPECT_FALSE(CompareVersionString(many, many, &relation));
    EXPECT_EQ(0, relation);
    EXPECT_TRUE(CompareVersionString(many, many + L"2", &relation));
    EXPECT_EQ(-1, relation);
    EXPECT_FALSE(CompareVersionString(L"2", many, &relation));
    EXPECT_EQ(1, relation);
}
