/*
 * Tests CEventParams, a JSON object builder whose members keep the order in which they were first
 * set, and EventParamsArrayJson, which joins several builders into one JSON array. Output is
 * compact JSON with no whitespace. Escaping and number formats are checked against jsoncpp's own
 * compact writer, not against hand-written text.
 */
#include "events/EventParams.h"

#include <gtest/gtest.h>

namespace {

std::string JsoncppCompact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp write everything on one line with no spaces, which is the
    // form ToJson is compared with.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

TEST(EventParamsTest, MembersComeInTheOrderTheyWereFirstSet)
{
    CEventParams params;
    params["status_msg"] = "x";
    // Json::Int64 here, and 9000000000 below, which is above the 32-bit range, check that 64-bit
    // integers are written in full.
    params["cost"] = Json::Int64(1);
    params["auto"] = true;
    params["cost"] = Json::Int64(9000000000LL); // set again: the value changes, the place does not
    EXPECT_EQ("{\"status_msg\":\"x\",\"cost\":9000000000,\"auto\":true}", params.ToJson());
    EXPECT_TRUE(CEventParams().Empty());
    EXPECT_EQ("{}", CEventParams().ToJson());
}

TEST(EventParamsTest, KeysAndValuesAreWrittenAsTheJsonLibraryWritesThem)
{
    // Quotes, control characters and text outside ASCII, and values of every kind.
    const std::string key = "k\"\\\n\xE6\xB8\xB8";
    Json::Value nested(Json::objectValue);
    nested["b"] = 2;
    nested["a"] = Json::Value(Json::arrayValue);
    const Json::Value values[] = {Json::Value("\xE6\xB8\xB8\t\"q\""),
                                  Json::Value(-7),
                                  Json::Value(2.5),
                                  Json::Value(false),
                                  Json::Value(),
                                  nested};
    // Each value goes into a fresh object with one member, so jsoncpp's sorting of keys plays no
    // part and the two texts must match exactly.
    for (const Json::Value& value : values) {
        CEventParams params;
        params[key] = value;
        Json::Value object(Json::objectValue);
        object[key] = value;
        EXPECT_EQ(JsoncppCompact(object), params.ToJson());
    }
}

TEST(EventParamsTest, ArrayKeepsEachObjectsOrder)
{
    CEventParams first, second;
    first["ruleName"] = "A";
    first["exepath"] = "p";
    second["ruleName"] = "B";
    second["result"] = false;
    EXPECT_EQ("[{\"ruleName\":\"A\",\"exepath\":\"p\"},{\"ruleName\":\"B\",\"result\":false}]",
              EventParamsArrayJson({first, second}));
    // An empty list gives an empty array, not null.
    EXPECT_EQ("[]", EventParamsArrayJson({}));
}

} // namespace
