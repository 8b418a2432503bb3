/*
 * Drives the launcher's startup and shutdown and checks the analytics events it posts and the log
 * it writes. The first test launches an installed launcher as its own process and reads the posts
 * back from an event collector and from the launcher's log folder. The other two use the
 * in-process fixture, whose driver owns the clock, so costs can be checked as exact numbers. Each
 * in-process test calls Start, Close and ShutDown in that order, and checks the end event and the
 * closing log lines only after ShutDown.
 */
#include "support/InProcessLauncher.h"
#include "support/LauncherTestKit.h"
#include "main/CGameLauncherWnd.h"

#include <WinUser.h>

#include <algorithm>
#include <csignal>

namespace {

const char kBeginPlay[] = "launcher_mainInterface.start_launcher.begin_play";
const char kShow[] = "launcher_mainInterface.start_launcher.show";
const char kInitWnd[] = "launcher_mainInterface.start_launcher.init_wnd";
const char kWndEnd[] = "launcher_mainInterface.start_launcher.wnd_end";
const char kLauncherShow[] = "launcher_mainInterface.show_launcher.show";
const char kEnd[] = "launcher_mainInterface.start_launcher.end";
// The five events of a normal start, in the order the log must show them; kEnd is left out and is
// checked separately as the last id posted.
const std::vector<std::string> kStartEvents = {kBeginPlay, kShow, kInitWnd, kWndEnd, kLauncherShow};

class StartupEventsTest : public CInProcessLauncherTest {};

} // namespace

TEST(StartupEventsProcessTest, StartEventsArePostedInOrderAndReachTheCollectorWithTheirMembers)
{
    CSandbox box;
    CLauncherInstall launcher(box.Root(), "launcher");
    launcher.Launch();
    const testsupport::CEventCollector& collector = launcher.collector;
    const CLauncherFolder& folder = launcher.folder;
    // Waits up to 60 seconds for all five ids to reach the collector; the assertion stops the test
    // here because every check below reads these posts.
    ASSERT_TRUE(WaitForEvents(collector, kStartEvents, 60000)) << "not every start event arrived";

    // The log's posted ids are narrowed to the start ids and compared with the whole list, which
    // checks their order and that each appears exactly once.
    EXPECT_EQ(kStartEvents, OnlyIds(PostedEventIds(folder.Log()), kStartEvents));
    const std::vector<CEventPost> posts = EventPosts(collector);
    const std::optional<CEventPost> begin = FindEvent(posts, kBeginPlay);
    ASSERT_TRUE(begin.has_value());
    const Json::Value& play = begin->extensions;
    EXPECT_EQ("QARTEX", play["product_name"].asString());
    EXPECT_EQ("Korvath Reign", play["application_name"].asString());
    EXPECT_EQ("QARTEX", play["game_name"].asString());
    // Both sides end in folder.Program(), so only the first two characters of app_path take part:
    // this holds when app_path begins with Z:.
    EXPECT_EQ("Z:" + folder.Program(), play["app_path"].asString().substr(0, 2) + folder.Program());
    EXPECT_EQ("QARTEX_Launcher", play["rule_name"].asString());
    EXPECT_TRUE(play["filewall_result"].isBool());
    EXPECT_TRUE(play["filewall_has_added"].isBool());

    const std::optional<CEventPost> show = FindEvent(posts, kShow);
    ASSERT_TRUE(show.has_value());
    EXPECT_EQ("1.7.3", show->extensions["launcher_version"].asString());
    EXPECT_TRUE(show->extensions["media_click_id"].isString());
    for (const char* id : {kInitWnd, kWndEnd}) {
        const std::optional<CEventPost> post = FindEvent(posts, id);
        ASSERT_TRUE(post.has_value()) << id;
        // These two events carry no extension members at all.
        EXPECT_TRUE(post->extensions.isNull()) << id;
    }
    const std::optional<CEventPost> shown = FindEvent(posts, kLauncherShow);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ("1.7.3", shown->extensions["launcher_version"].asString());
    EXPECT_TRUE(shown->extensions["cost"].isIntegral());
    // Here the clock is the real one, so the exact cost is unknown and only its sign is checked.
    EXPECT_GE(shown->extensions["cost"].asInt64(), 0);
    // One run, one trace id.
    for (const CEventPost& post : posts) EXPECT_EQ(begin->traceId, post.traceId) << post.eventId;
}

TEST_F(StartupEventsTest, EndEventCarriesTheStartMembersAndTheRunsCost)
{
    ASSERT_TRUE(Start());
    m_driver->Advance(1500);
    Close();
    ShutDown();
    // The end event is posted in place: it has arrived when the shutdown returns.
    const std::vector<CEventPost> posts = EventPosts(m_collector);
    const std::optional<CEventPost> end = FindEvent(posts, kEnd);
    ASSERT_TRUE(end.has_value());
    ASSERT_TRUE(WaitForEvents(m_collector, {kShow, kLauncherShow}, 20000));
    const std::optional<CEventPost> show = FindEvent(EventPosts(m_collector), kShow);
    ASSERT_TRUE(show.has_value());
    EXPECT_EQ(show->extensions["launcher_version"], end->extensions["launcher_version"]);
    EXPECT_EQ(show->extensions["media_click_id"], end->extensions["media_click_id"]);
    EXPECT_EQ(1500, end->extensions["cost"].asInt64());
    // Exactly three members: launcher_version, media_click_id and cost.
    EXPECT_EQ(3u, end->extensions.size());

    const std::optional<CEventPost> shown = FindEvent(EventPosts(m_collector), kLauncherShow);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(0, shown->extensions["cost"].asInt64()); // shown before the clock moved
}

TEST_F(StartupEventsTest, LogStartsAndEndsWithItsBanners)
{
    ASSERT_TRUE(Start());
    Close();
    ShutDown();
    const std::vector<CLogLine> log = m_folder->Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(kLogStartBanner, log.front().message);
    EXPECT_EQ("InitLog", log.front().function);
    EXPECT_EQ(kLogEndBanner, log.back().message);
    EXPECT_EQ("gamelauncher", log.back().source);
    EXPECT_EQ("wWinMain", log.back().function);
    EXPECT_EQ("主界面退出", log[log.size() - 2].message);
    // "2024-05-01 12:00:00.  0" is the driver's clock; the layout is the logger's.
    EXPECT_EQ(0u, log.back().text.find("2024-05-01 12:00:00.  0 [gamelauncher<")) << log.back().text;
    EXPECT_EQ(kStartEvents, OnlyIds(PostedEventIds(log), kStartEvents));
    const std::vector<std::string> all = PostedEventIds(log);
    // The end id must be the last one the log records as posted, after the five start events.
    EXPECT_EQ(kEnd, all.back());
}
