/*
 * Unit tests for the free functions behind the cloud configuration request: the query builder, the
 * wide-string splitter, the OS-version reduction and the parsers for the answer and its values.
 * Each test calls one function directly with edge inputs.
 */
#include "cloud/CloudAnswer.h"
#include "cloud/CloudQuery.h"
#include <gtest/gtest.h>

TEST(CloudQueryTest, QueryHasKeysInByteOrderAndEncodedValues)
{
    // The deviceId shows the encoding: '+' becomes %2B, '/' becomes %2F, '=' becomes %3D, a space
    // becomes %20, and each UTF-8 byte of the last character becomes %C3 and %A4.
    const auto values = CloudQueryValues("0123456789ABCDEF0123456789ABCDEF", "ab+/=c d\xC3\xA4", "10");
    EXPECT_EQ("channelId=2007&deviceBrand=pc&deviceId=ab%2B%2F%3Dc%20d%C3%A4&deviceModel=pc&gameId=19503&os=pc"
              "&osVersion=10&productId=12&requestId=0123456789ABCDEF0123456789ABCDEF&sdkVersion=1.7.3",
              BuildCloudQuery(values));
    // An empty value leaves its key out, and no '&' is left over at either end.
    EXPECT_EQ("channelId=2007&deviceBrand=pc&deviceModel=pc&gameId=19503&os=pc&osVersion=0&productId=12"
              "&sdkVersion=1.7.3",
              BuildCloudQuery(CloudQueryValues("", "", "0")));
    // When no key has a value, the query is the empty string.
    EXPECT_EQ("", BuildCloudQuery({{"a", ""}}));
}

TEST(CloudQueryTest, SplitSkipsEmptyPiecesAndAppends)
{
    std::vector<std::wstring> pieces = {L"kept"};
    // The return value counts only the pieces this call adds, and whatever the vector held before
    // stays in front.
    EXPECT_EQ(4, SplitWString(L"10.0.19045.1", L".", pieces));
    EXPECT_EQ((std::vector<std::wstring>{L"kept", L"10", L"0", L"19045", L"1"}), pieces);
    pieces.clear();
    EXPECT_EQ(1, SplitWString(L"..5", L".", pieces));
    EXPECT_EQ(std::vector<std::wstring>{L"5"}, pieces);
    pieces.clear();
    // Every character of the separator argument splits the text, and empty pieces between adjacent
    // separators are dropped.
    EXPECT_EQ(3, SplitWString(L";a,b;;c,", L",;", pieces));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), pieces);
    // An empty separator set or an empty input adds nothing and returns 0, so the vector keeps the
    // three pieces from the call above.
    EXPECT_EQ(0, SplitWString(L"a.b", L"", pieces));
    EXPECT_EQ(0, SplitWString(L"", L".", pieces));
    EXPECT_EQ(3u, pieces.size());
}

TEST(CloudQueryTest, OsVersionIsTheFirstPieceOrZero)
{
    // The result is the first non-empty dot-separated piece, or "0" when there is none, as with an
    // empty string or dots only.
    EXPECT_EQ("10", CloudOsVersion(L"10.0.19045.1"));
    EXPECT_EQ("6", CloudOsVersion(L"6"));
    EXPECT_EQ("5", CloudOsVersion(L"..5"));
    EXPECT_EQ("0", CloudOsVersion(L""));
    EXPECT_EQ("0", CloudOsVersion(L"..."));
}

TEST(CloudAnswerTest, DataMapOnlyFromAnObjectWithObjectData)
{
    Json::Value map;
    ASSERT_TRUE(ParseCloudAnswer("{\"code\":0,\"data\":{\"dataMap\":{\"game_log_switch\":\"1\"}}}", map));
    EXPECT_EQ("1", map["game_log_switch"].asString());
    // Each body fails for a different reason: not JSON, empty, an array, data that is not an
    // object, no dataMap, a dataMap that is not an object, a dataMap at the top level, and
    // truncated JSON.
    for (const char* body : {"<html>404 Not Found</html>", "", "[1]", "{\"data\":1}", "{\"data\":{}}",
                             "{\"data\":{\"dataMap\":\"x\"}}", "{\"dataMap\":{}}", "{\"data\":{\"dataMap\":{}"})
        EXPECT_FALSE(ParseCloudAnswer(body, map)) << body;
}

TEST(CloudAnswerTest, LeadingIntegersAsAtoiReadsThemOrNothing)
{
    int value = 77;
    // Leading blanks are skipped, then an optional sign and digits are read up to the first other
    // character.
    EXPECT_TRUE(ReadLeadingInt(" 12abc", value));
    EXPECT_EQ(12, value);
    EXPECT_TRUE(ReadLeadingInt("-3", value));
    EXPECT_EQ(-3, value);
    value = 77;
    // Input with no digits, or a number beyond the int range, fails, and a failed read leaves the
    // output at 77.
    for (const char* text : {"", "abc", " ", "99999999999", "-99999999999"}) {
        EXPECT_FALSE(ReadLeadingInt(text, value)) << text;
        EXPECT_EQ(77, value);
    }
}

TEST(CloudAnswerTest, RedistributableValuesWithMissingMembersAsZero)
{
    // Both keys end with the same gameId value that the query sends.
    EXPECT_EQ("silent_nettry_switch_19503", SilentNetTrySwitchKey());
    EXPECT_EQ("vc_redist_19503", VcRedistKey());
    CVcRedistValues v;
    ASSERT_TRUE(ParseVcRedist("{\"switch\":1,\"download_url\":\"https://a.test/vc.exe\"}", v));
    EXPECT_EQ(1, v.switchValue);
    EXPECT_EQ(0, v.version1 + v.version2 + v.version3 + v.version4);
    EXPECT_EQ("https://a.test/vc.exe", v.downloadUrl);
    // Members of the wrong JSON type read as zero or empty. The string "1" gives switch 0, the
    // string "40" gives version2 0, and a numeric download_url gives an empty one.
    ASSERT_TRUE(ParseVcRedist("{\"switch\":\"1\",\"version1\":14,\"version2\":\"40\",\"download_url\":5}", v));
    EXPECT_EQ(0, v.switchValue);
    EXPECT_EQ(14, v.version1);
    EXPECT_EQ(0, v.version2);
    EXPECT_EQ("", v.downloadUrl);
    EXPECT_FALSE(ParseVcRedist("not json", v));
    EXPECT_FALSE(ParseVcRedist("[14]", v));
}
