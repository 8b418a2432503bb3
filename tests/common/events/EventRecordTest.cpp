/*
 * Tests the text format for one logged event. BuildLogDataJson wraps a LogDataItem in an object
 * whose only member, "logs", is an array with one entry; the item's string fields sit under "kvs",
 * beside level, log_id, trace_id and ts. The output is compact, with members sorted by name and no
 * trailing newline, and fields the item leaves unset still appear as empty strings. FormatLogTime,
 * which writes the time stamp, and MapToJsonString, which writes a string map, are tested on their
 * own.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include "events/EventRecord.h"

namespace {

// Every settable field gets its own distinct value, so a field written under the wrong key shows
// up as a mismatch against the golden text.
LogDataItem SampleRecord()
{
    LogDataItem record;
    record.event_id = "launcher_mainInterface.game_start.click";
    record.base_board_serial = "BSN-1";
    record.cpu_serial = "BFEBFBFF000906EA";
    record.game_id = "19503";
    record.bd_id = "dk-42";
    record.mac_id = "001A2B3C4D5E";
    record.system_uuid = "4C4C4544-0042-3510-8052-B4C04F4E3232";
    record.launcher_version = "1.0.0.1";
    record.page_name = "launcher_mainInterface";
    record.log_time = "2024-03-09 09:04:05.  7";
    record.udid = "d41d8cd98f00b204e9800998ecf8427e";
    record.udid2 = "0123456789ABCDEF0123456789ABCDEF";
    record.pf_ver = "6.1.0.18";
    record.level = 2;
    record.log_id = "AAAABBBBCCCCDDDDEEEEFFFF00001111";
    record.trace_id = "99998888777766665555444433332222";
    record.ts = 1709975045007;
    record.extensions = "{\"result\":\"ok\"}";
    record.log_type = "PRODUCT";
    return record;
}

TEST(EventRecord, TextIsTheCompactSortedForm)
{
    // kvs also carries ad_info, media_click_id and uid as empty strings, and project_name with a
    // fixed value; SampleRecord sets none of these. extensions stays a string with its quotes
    // escaped, not a nested object.
    const std::string golden =
        "{\"logs\":[{\"kvs\":{\"ad_info\":\"\",\"base_board_serial\":\"BSN-1\",\"bd_id\":\"dk-42\","
        "\"cpu_serial\":\"BFEBFBFF000906EA\",\"event_id\":\"launcher_mainInterface.game_start.click\","
        "\"extensions\":\"{\\\"result\\\":\\\"ok\\\"}\",\"game_id\":\"19503\",\"launcher_version\":\"1.0.0.1\","
        "\"log_time\":\"2024-03-09 09:04:05.  7\",\"log_type\":\"PRODUCT\",\"mac_id\":\"001A2B3C4D5E\","
        "\"media_click_id\":\"\",\"page_name\":\"launcher_mainInterface\",\"pf_ver\":\"6.1.0.18\","
        "\"project_name\":\"Quillon\",\"system_uuid\":\"4C4C4544-0042-3510-8052-B4C04F4E3232\","
        "\"udid\":\"d41d8cd98f00b204e9800998ecf8427e\",\"udid2\":\"0123456789ABCDEF0123456789ABCDEF\",\"uid\":\"\"},"
        "\"level\":2,\"log_id\":\"AAAABBBBCCCCDDDDEEEEFFFF00001111\",\"trace_id\":\"99998888777766665555444433332222\","
        "\"ts\":1709975045007}]}";
    EXPECT_EQ(golden, BuildLogDataJson(SampleRecord()));
}

TEST(EventRecord, EveryRecordHasTheSameMembers)
{
    LogDataItem empty;
    // The default-built record checks that empty fields are still written, not left out.
    for (const LogDataItem& record : {SampleRecord(), empty}) {
        std::string text = BuildLogDataJson(record);
        EXPECT_NE('\n', text.back());
        Json::Value root;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
        ASSERT_EQ(1u, root.size());
        ASSERT_EQ(1u, root["logs"].size());
        const Json::Value& entry = root["logs"][0];
        EXPECT_EQ((std::vector<std::string>{"kvs", "level", "log_id", "trace_id", "ts"}), entry.getMemberNames());
        // There are 19 kvs members whatever the record holds, and all of them are strings; ts and
        // level are the only numbers.
        EXPECT_EQ(19u, entry["kvs"].size());
        for (const std::string& name : entry["kvs"].getMemberNames())
            EXPECT_TRUE(entry["kvs"][name].isString()) << name;
        EXPECT_TRUE(entry["ts"].isIntegral());
        EXPECT_TRUE(entry["level"].isIntegral());
    }
}

TEST(EventRecord, ExtensionsTravelAsAnEscapedString)
{
    LogDataItem record = SampleRecord();
    record.extensions = "";
    EXPECT_NE(std::string::npos, BuildLogDataJson(record).find("\"extensions\":\"\","));
    // The inner text already holds two backslashes (C:\\x); writing it as a JSON string escapes
    // each one again, so the output shows four.
    record.extensions = "{\"path\":\"C:\\\\x\",\"n\":1}";
    EXPECT_NE(std::string::npos,
              BuildLogDataJson(record).find("\"extensions\":\"{\\\"path\\\":\\\"C:\\\\\\\\x\\\",\\\"n\\\":1}\""));
}

TEST(EventRecord, LogTimePadsTheMillisecondsWithBlanks)
{
    // SYSTEMTIME fields are year, month, day of week, day, hour, minute, second and milliseconds;
    // the day of week (6) does not appear in the text.
    SYSTEMTIME time = {2024, 3, 6, 9, 9, 4, 5, 7};
    // Milliseconds are right-aligned in three places filled with spaces, so 7 becomes "  7", not
    // "007".
    EXPECT_EQ("2024-03-09 09:04:05.  7", FormatLogTime(time));
    time.wMilliseconds = 123;
    EXPECT_EQ("2024-03-09 09:04:05.123", FormatLogTime(time));
}

TEST(EventRecord, MapToJsonStringWritesKeysInOrderAndNullWhenEmpty)
{
    // Keys come out sorted ("a" before "b") whatever order they are given in, and values are
    // quoted strings; an empty map gives the text null, not {}.
    EXPECT_EQ("{\"a\":\"2\",\"b\":\"1\"}", MapToJsonString({{"b", "1"}, {"a", "2"}}));
    EXPECT_EQ("null", MapToJsonString({}));
    EXPECT_EQ("{\"q\":\"say \\\"hi\\\"\\n\"}", MapToJsonString({{"q", "say \"hi\"\n"}}));
}

} // namespace
