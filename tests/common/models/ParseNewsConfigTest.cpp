/*
 * Tests ParseNewsConfig, which reads the news reply into banners, news tabs, toolbars and several
 * single records, and reports whether the reply was usable. Each test fills a NewsParse, runs the
 * parser once and checks the outputs. The cases cover a full reply, the caps on each list, how
 * toolbar menus are chosen, and replies that fail. On failure, the tests expect the lists and some
 * records to be cleared and others left as the caller set them.
 */
#include <gtest/gtest.h>

#include <string>

#include "models/ServiceReplyParser.h"

namespace {

// Holds every output of ParseNewsConfig in one place, so a test can pre-fill values and then see
// which ones the parser overwrote or cleared.
struct NewsParse {
    bool ok = false;
    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> tabs;
    AnnLinkInfo more;
    DownloadAppInfo app;
    std::vector<ToolbarItemInfo> toolbars;
    std::string bgUrl, bgMd5, message;
    WebPayInfo pay;

    bool Run(const std::string& json)
    {
        // The pointer order must match the parser's signature: bgUrl comes before pay, while bgMd5
        // and message come after it.
        ok = ParseNewsConfig(json, &banners, &tabs, &more, &app, &toolbars, &bgUrl, &pay, &bgMd5, &message);
        return ok;
    }
};

// Joins count copies of pattern with commas and puts the copy's index in place of every '#'. For
// example, Repeat(3, "b#") gives "b0,b1,b2".
std::string Repeat(int count, const std::string& pattern)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string item = pattern;
        // Each replacement puts digits where the '#' was, so the search moves on to the next '#'
        // and the loop ends once none is left.
        for (size_t p; (p = item.find("#")) != std::string::npos;) item.replace(p, 1, std::to_string(i));
        out += (i ? "," : "") + item;
    }
    return out;
}

// A banner_id given as the number 7 is expected back as the text "7". The local_path fields are
// expected to stay empty because the reply has no such key.
TEST(ParseNewsConfig, ReadsEveryRecordOfTheAnswer)
{
    std::string json = R"({"code":0,"data":{
      "banners":[{"banner_id":7,"img_url":"i","href":"h","md5":"m"}],
      "news":[{"title":"T","title_id":"t1","details":[{"new_id":"n","href":"h","text":"x","date":"d"}]}],
      "more_news":{"href":"mh","id":"mi"},
      "download_app":{"enable":true,"href":"ah","id":"ai"},
      "tool_bars":[{"toolbar_id":"tb","icon":"ic","icon_md5":"im","icon_hover":"ih","icon_hover_md5":"ihm",
                    "tips":"tp","href":"th","menus":[{"type":"MENU_QR","menu_id":"q","text":"qt","url":"qu","md5":"qm"}]}],
      "launcher_background":{"url":"bu","md5":"bm"},
      "webPay":{"imgUrl":"wi","href":"wh","md5":"wm","id":"wd"}
    }})";
    NewsParse p;
    ASSERT_TRUE(p.Run(json));
    ASSERT_EQ(p.banners.size(), 1u);
    EXPECT_EQ(p.banners[0].banner_id, "7");
    EXPECT_EQ(p.banners[0].img_url, "i");
    EXPECT_EQ(p.banners[0].href, "h");
    EXPECT_EQ(p.banners[0].md5, "m");
    EXPECT_EQ(p.banners[0].local_path, "");
    ASSERT_EQ(p.tabs.size(), 1u);
    EXPECT_EQ(p.tabs[0].title, "T");
    EXPECT_EQ(p.tabs[0].title_id, "t1");
    ASSERT_EQ(p.tabs[0].details.size(), 1u);
    EXPECT_EQ(p.tabs[0].details[0].new_id, "n");
    EXPECT_EQ(p.tabs[0].details[0].text, "x");
    EXPECT_EQ(p.tabs[0].details[0].href, "h");
    EXPECT_EQ(p.tabs[0].details[0].date, "d");
    EXPECT_EQ(p.more.href, "mh");
    EXPECT_EQ(p.more.id, "mi");
    EXPECT_TRUE(p.app.enable);
    EXPECT_EQ(p.app.href, "ah");
    EXPECT_EQ(p.app.id, "ai");
    ASSERT_EQ(p.toolbars.size(), 1u);
    const ToolbarItemInfo& t = p.toolbars[0];
    EXPECT_TRUE(t.shown);
    EXPECT_EQ(t.menu_flag, 1);
    EXPECT_EQ(t.toolbar_id, "tb");
    EXPECT_EQ(t.icon, "ic");
    EXPECT_EQ(t.icon_md5, "im");
    EXPECT_EQ(t.icon_hover, "ih");
    EXPECT_EQ(t.icon_hover_md5, "ihm");
    EXPECT_EQ(t.tips, "tp");
    EXPECT_EQ(t.href, "th");
    EXPECT_EQ(t.icon_local_path, "");
    ASSERT_EQ(t.menus.size(), 1u);
    // The reply says "MENU_QR", and the test expects the kOther kind.
    EXPECT_EQ(t.menus[0].type, ToolbarMenuInfo::kOther);
    EXPECT_EQ(t.menus[0].menu_id, "q");
    EXPECT_EQ(t.menus[0].text, "qt");
    EXPECT_EQ(t.menus[0].url, "qu");
    EXPECT_EQ(t.menus[0].md5, "qm");
    EXPECT_EQ(p.bgUrl, "bu");
    EXPECT_EQ(p.bgMd5, "bm");
    EXPECT_EQ(p.pay.imgUrl, "wi");
    EXPECT_EQ(p.pay.href, "wh");
    EXPECT_EQ(p.pay.md5, "wm");
    EXPECT_EQ(p.pay.id, "wd");
}

TEST(ParseNewsConfig, KeepsOnlyTheFirstEntriesOfEachList)
{
    // Each list gets more entries than the parser keeps: 7 banners, 11 tabs each with 12 details,
    // and 9 toolbars.
    std::string json = R"({"code":0,"data":{"banners":[)" + Repeat(7, R"({"banner_id":"b#"})") + R"(],"news":[)" +
                       Repeat(11, R"({"title":"t#","details":[)" + Repeat(12, R"({"new_id":"n"})") + "]}") +
                       R"(],"tool_bars":[)" + Repeat(9, R"({"toolbar_id":"tb#"})") + "]}}";
    NewsParse p;
    ASSERT_TRUE(p.Run(json));
    // Only the first entries survive: 5 of 7 banners, 10 of 11 tabs, 10 of 12 details and 8 of 9
    // toolbars. The last kept entry shows that the order is preserved.
    ASSERT_EQ(p.banners.size(), 5u);
    EXPECT_EQ(p.banners[4].banner_id, "b4");
    ASSERT_EQ(p.tabs.size(), 10u);
    EXPECT_EQ(p.tabs[9].title, "t9");
    EXPECT_EQ(p.tabs[0].details.size(), 10u);
    ASSERT_EQ(p.toolbars.size(), 8u);
    EXPECT_EQ(p.toolbars[7].toolbar_id, "tb7");
}

TEST(ParseNewsConfig, TakesFourTextMenusAndOneOtherInAnswerOrder)
{
    // There are eight menus in the order t0, q0, t1, t2, q1, t3, t4, t5. The second QR menu and
    // the text menus after the fourth are expected to be dropped.
    std::string menus = R"({"type":"MENU_TEXT","menu_id":"t0"},{"type":"MENU_QR","menu_id":"q0"},)"
                        R"({"type":"MENU_TEXT","menu_id":"t1"},{"type":"MENU_TEXT","menu_id":"t2"},)"
                        R"({"type":"MENU_QR","menu_id":"q1"},{"type":"MENU_TEXT","menu_id":"t3"},)"
                        R"({"type":"MENU_TEXT","menu_id":"t4"},{"type":"MENU_TEXT","menu_id":"t5"})";
    NewsParse p;
    ASSERT_TRUE(p.Run(R"({"code":0,"data":{"tool_bars":[{"menus":[)" + menus + "]}]}}"));
    ASSERT_EQ(p.toolbars.size(), 1u);
    std::vector<std::string> ids;
    std::vector<int> types;
    for (const auto& m : p.toolbars[0].menus) {
        ids.push_back(m.menu_id);
        types.push_back(m.type);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"t0", "q0", "t1", "t2", "t3"}));
    // The menu kinds are checked as plain numbers: 2 for the text menus and 1 for the other kind.
    EXPECT_EQ(types, (std::vector<int>{2, 1, 2, 2, 2}));
}

TEST(ParseNewsConfig, FailuresClearTheListsAndKeepTheRest)
{
    // Each case is a reply that must fail, paired with the message the caller should hold
    // afterwards. The message changes only in the nonzero-code case, which carries its own
    // message.
    struct Case {
        const char* json;
        const char* message;
    } cases[] = {
        {"{broken", "kept"},
        {R"({"code":5,"message":"busy"})", "busy"},
        {R"({"code":0})", "kept"},
        {R"({"code":0,"data":{}})", "kept"},
        {R"({"data":null})", "kept"},
        {R"({"code":0,"data":{"banners":[{"banner_id":{"x":1}}]}})", "kept"}, // object where text is expected
        {R"({"code":0,"data":{"download_app":{"enable":"yes"}}})", "kept"},   // text where a boolean is expected
        {R"({"code":0,"data":{"news":{"title":"x"}}})", "kept"},              // object where a list is expected
        {R"({"code":"zero","data":{"banners":[]}})", "kept"},
    };
    for (const Case& c : cases) {
        NewsParse p;
        // Each output is pre-filled, so the checks below can tell which outputs are cleared on
        // failure (lists, more.href, bgUrl and pay.md5) and which are left alone (app, bgMd5 and
        // message).
        p.banners.resize(2);
        p.tabs.resize(1);
        p.toolbars.resize(3);
        p.more.href = p.bgUrl = p.pay.md5 = "old";
        p.app.id = "app";
        p.app.enable = true;
        p.bgMd5 = "md5";
        p.message = "kept";
        bool ok = true;
        // A value of the wrong JSON type must make the parse fail rather than throw.
        EXPECT_NO_THROW(ok = p.Run(c.json)) << c.json;
        EXPECT_FALSE(ok) << c.json;
        EXPECT_TRUE(p.banners.empty() && p.tabs.empty() && p.toolbars.empty()) << c.json;
        EXPECT_EQ(p.more.href, "") << c.json;
        EXPECT_EQ(p.bgUrl, "") << c.json;
        EXPECT_EQ(p.pay.md5, "") << c.json;
        EXPECT_EQ(p.app.id, "app") << c.json;
        EXPECT_TRUE(p.app.enable) << c.json;
        EXPECT_EQ(p.bgMd5, "md5") << c.json;
        EXPECT_EQ(p.message, c.message) << c.json;
    }
}

TEST(ParseNewsConfig, MissingCodeCountsAsZero)
{
    NewsParse p;
    // A reply with no code is accepted as if its code were 0. A key missing from a record leaves
    // that field empty.
    EXPECT_TRUE(p.Run(R"({"data":{"more_news":{"href":"h"}}})"));
    EXPECT_EQ(p.more.href, "h");
    EXPECT_EQ(p.more.id, "");
}

TEST(ParseNewsConfig, AcceptsCommentsInTheAnswer)
{
    NewsParse p;
    // Both line and block comments must be tolerated, and the numeric webPay id is expected back
    // as the text "3".
    EXPECT_TRUE(p.Run("// launcher info\n{\"code\":0, /* c */ \"data\":{\"webPay\":{\"id\":3}}}"));
    EXPECT_EQ(p.pay.id, "3");
}

} // namespace
