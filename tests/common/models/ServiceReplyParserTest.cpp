/*
 * Tests ParseGameInfo, which fills a GameInfo from the game-info reply. It also reports whether
 * the reply had a usable code, whether the data was empty, and the server message, and it hands
 * back the parsed JSON root. Game() runs the parser on a fresh GameParse whose flags start at
 * telltale values, so each test can see what the parser wrote. The tests cover a full reply,
 * replies without game data, values of the wrong type, long patch lists, and the fact that the
 * parser appends to lists instead of clearing them.
 */
#include "models/ServiceReplyParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The defaults are deliberate: hasCode and dataEmpty start true and message starts as "unset", so
// a test can tell whether the parser set each of them.
struct GameParse {
    bool ok = false;
    bool hasCode = true;
    bool dataEmpty = true;
    std::string message = "unset";
    GameInfo info;
    Json::Value root;
};

GameParse Game(const std::string& json)
{
    GameParse r;
    r.ok = ParseGameInfo(json, &r.info, &r.hasCode, &r.message, &r.root, &r.dataEmpty);
    return r;
}

// The reply mixes numbers and text on purpose. game_id and the sizes are numbers, except
// package_uncompress_size, which is text. launcher_size is a fraction, and the second diff package
// leaves out most of its fields.
const char* const kFullAnswer = R"({
  "code": 0, "message": "ok",
  "data": {
    "game_id": 19503, "game_name": "Qartex", "game_version": "1.2.3",
    "game_package": {"game_exe": "Game.exe", "package_md5": "ABC", "package_size": 123,
                     "package_uncompress_size": "456", "package_url": "https://cdn/p.7z",
                     "package_url_backup": "https://cdn2/p.7z"},
    "game_repair_config": {"config_url": "c1", "config_url_backup": "c2",
                           "game_file_url": "g1", "game_file_url_backup": "g2"},
    "diff_packages": [
      {"diff_version": "1.2.2", "diff_package_md5": "m1", "diff_package_size": 10,
       "diff_package_uncompress_size": 20, "diff_package_url": "u1", "diff_package_url_backup": "b1"},
      {"diff_version": "1.2.1", "diff_package_url": "u2"}
    ],
    "launcher_info": {"launcher_version": "2.0", "launcher_md5": "lm", "launcher_url": "l1",
                      "launcher_size": 99.5}
  }
})";

TEST(ParseGameInfo, FillsEveryFieldOfAFullAnswer)
{
    GameParse r = Game(kFullAnswer);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.hasCode);
    EXPECT_FALSE(r.dataEmpty);
    // On a successful reply with code 0, the message is not written, even though the reply has
    // one.
    EXPECT_EQ(r.message, "unset");
    const GameInfo& g = r.info;
    EXPECT_EQ(g.game_id, "19503"); // a number is taken as its text
    EXPECT_EQ(g.game_name, "Qartex");
    EXPECT_EQ(g.game_version, "1.2.3");
    EXPECT_EQ(g.game_exe, "Game.exe");
    EXPECT_EQ(g.package_md5, "ABC");
    EXPECT_EQ(g.package_size, "123");
    EXPECT_EQ(g.package_uncompress_size, "456");
    EXPECT_EQ(g.package_url, "https://cdn/p.7z");
    EXPECT_EQ(g.package_url_backup, "https://cdn2/p.7z");
    EXPECT_EQ(g.config_url, "c1");
    EXPECT_EQ(g.config_url_backup, "c2");
    EXPECT_EQ(g.game_file_url, "g1");
    EXPECT_EQ(g.game_file_url_backup, "g2");
    ASSERT_EQ(g.diff_packages.size(), 2u);
    EXPECT_EQ(g.diff_packages[0].diff_version, "1.2.2");
    EXPECT_EQ(g.diff_packages[0].diff_package_md5, "m1");
    EXPECT_EQ(g.diff_packages[0].diff_package_size, "10");
    EXPECT_EQ(g.diff_packages[0].diff_package_uncompress_size, "20");
    EXPECT_EQ(g.diff_packages[0].diff_package_url, "u1");
    EXPECT_EQ(g.diff_packages[0].diff_package_url_backup, "b1");
    EXPECT_EQ(g.diff_packages[1].diff_version, "1.2.1");
    EXPECT_EQ(g.diff_packages[1].diff_package_md5, "");
    EXPECT_EQ(g.launcher_version, "2.0");
    EXPECT_EQ(g.launcher_md5, "lm");
    // launcher_url is expected to hold two entries, the main URL and its backup.
    EXPECT_EQ(g.launcher_url, (std::vector<std::string>{"l1", ""})); // the missing backup is kept as ""
    EXPECT_EQ(g.launcher_size, "99.5");
    EXPECT_EQ(r.root["data"]["game_name"].asString(), "Qartex"); // the document is left to the caller
}

TEST(ParseGameInfo, AnswersWithoutGameData)
{
    struct Case {
        const char* json;
        bool hasCode;
        bool dataEmpty;
        const char* message;
    } cases[] = {
        {"not json", false, false, "unset"},
        {"", false, false, "unset"},
        {R"({"message":"x"})", false, false, "unset"}, // no code at all
        {R"({"code":null,"data":{"game_id":1}})", false, false, "unset"},
        {R"({"code":{},"data":{"game_id":1}})", false, false, "unset"}, // an empty object is "empty"
        {R"({"code":0})", true, true, "unset"},
        {R"({"code":0,"data":{}})", true, true, "unset"},
        {R"({"code":0,"data":[]})", true, true, "unset"},
        {R"({"code":1001,"message":"x"})", true, false, "x"},
        {R"({"code":1001})", true, false, ""},
        {R"([1,2])", false, false, "unset"},                             // not an object
        {R"({"code":"0","data":{"game_id":1}})", false, false, "unset"}, // a text code is the wrong kind
    };
    for (const Case& c : cases) {
        GameParse r = Game(c.json);
        EXPECT_FALSE(r.ok) << c.json;
        EXPECT_EQ(r.hasCode, c.hasCode) << c.json;
        EXPECT_EQ(r.dataEmpty, c.dataEmpty) << c.json;
        EXPECT_EQ(r.message, c.message) << c.json;
        EXPECT_TRUE(r.info.game_id.empty()) << c.json;
    }
}

TEST(ParseGameInfo, ObjectWhereTextIsExpectedIsAnUnreadableAnswer)
{
    for (const char* json : {
             R"({"code":0,"data":{"game_version":{"major":1}}})",
             R"({"code":0,"data":{"game_package":{"package_url":["a"]}}})",
             R"({"code":0,"data":{"game_package":"text"}})",
             R"({"code":0,"data":{"diff_packages":[{"diff_version":{}}]}})",
             R"({"code":2,"message":{"text":"x"}})",
         }) {
        GameParse r;
        // r is default-constructed before the call, so its fields keep their telltale values if
        // the parser were to throw.
        EXPECT_NO_THROW(r = Game(json)) << json;
        EXPECT_FALSE(r.ok) << json;
        // A field of the wrong type makes the whole reply count as unreadable: hasCode and
        // dataEmpty are both false, even though the code is 0 or 2.
        EXPECT_FALSE(r.hasCode) << json;
        EXPECT_FALSE(r.dataEmpty) << json;
    }
}

TEST(ParseGameInfo, KeepsEveryPatchAndLeavesMissingGroupsEmpty)
{
    // Builds 40 diff packages with versions "0" to "39", to show that, unlike the news lists,
    // patches have no cap.
    std::string json = R"({"code":0,"data":{"game_version":"3","diff_packages":[)";
    for (int i = 0; i < 40; ++i) json += std::string(i ? "," : "") + R"({"diff_version":")" + std::to_string(i) + "\"}";
    json += "]}}";
    GameParse r = Game(json);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.info.diff_packages.size(), 40u);
    EXPECT_EQ(r.info.diff_packages[39].diff_version, "39");
    EXPECT_TRUE(r.info.package_url.empty());
    EXPECT_TRUE(r.info.launcher_url.empty()); // no launcher_info: nothing appended
}

TEST(ParseGameInfo, AppendsToARecordThatWasNotCleared)
{
    GameParse first = Game(kFullAnswer);
    GameInfo info = first.info;
    bool hasCode = false, dataEmpty = false;
    std::string message;
    Json::Value root;
    // info already holds the first parse, and parsing again appends to it: the 2 patches and 2
    // launcher URLs become 4 of each. Only after Clear() does a parse give 2 again.
    ASSERT_TRUE(ParseGameInfo(kFullAnswer, &info, &hasCode, &message, &root, &dataEmpty));
    EXPECT_EQ(info.diff_packages.size(), 4u);
    EXPECT_EQ(info.launcher_url.size(), 4u);
    info.Clear();
    ASSERT_TRUE(ParseGameInfo(kFullAnswer, &info, &hasCode, &message, &root, &dataEmpty));
    EXPECT_EQ(info.diff_packages.size(), 2u);
    EXPECT_EQ(info.launcher_url.size(), 2u);
}

} // namespace
