/*
 * Checks the two process-wide holders of launcher content: the announcement data and the toolbar
 * items. The announcement data holds banners, news tabs, a more-news link and a start time.
 * GetInstance must hand every thread the same object, even when the first two calls race. Each
 * setter replaces the member it names outright and leaves the others as they were.
 */
#include "CAnnInfoMgr.h"
#include "CToolbarMgr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

BannerInfo Banner(const char* id)
{
    return BannerInfo{id, std::string("C:\\img\\banner\\") + id + ".png", "https://h/" + std::string(id),
                      "https://img/" + std::string(id) + ".png", "md5-" + std::string(id)};
}

} // namespace

// The first calls of the process may come from two threads at once; both get the one
// instance, and it starts empty.
TEST(AnnInfoMgr, FirstUseFromTwoThreadsGivesOneEmptyInstance)
{
    CAnnInfoMgr* seen[2] = {nullptr, nullptr};
    CToolbarMgr* toolbars[2] = {nullptr, nullptr};
    std::thread a([&] {
        seen[0] = CAnnInfoMgr::GetInstance();
        toolbars[0] = CToolbarMgr::GetInstance();
    });
    std::thread b([&] {
        seen[1] = CAnnInfoMgr::GetInstance();
        toolbars[1] = CToolbarMgr::GetInstance();
    });
    // Joining both threads before reading seen and toolbars makes their writes visible to this
    // thread.
    a.join();
    b.join();
    ASSERT_NE(nullptr, seen[0]);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], CAnnInfoMgr::GetInstance());
    EXPECT_EQ(toolbars[0], toolbars[1]);

    // A freshly constructed object shows the empty start, so whatever other tests put into the
    // shared instance does not matter.
    CAnnInfoMgr fresh;
    EXPECT_TRUE(fresh.m_banners.empty());
    EXPECT_TRUE(fresh.m_newsTabs.empty());
    EXPECT_EQ("", fresh.m_moreNews.href);
    EXPECT_EQ("", fresh.m_moreNews.id);
    EXPECT_EQ(0, fresh.m_startTimeMs);
    CToolbarMgr freshToolbar;
    EXPECT_TRUE(freshToolbar.m_items.empty());
    EXPECT_EQ(0, freshToolbar.m_startTimeMs);
}

TEST(AnnInfoMgr, SettersReplaceTheWholeContent)
{
    CAnnInfoMgr data;
    data.SetBanners({Banner("a"), Banner("b"), Banner("c")});
    NewsTabInfo tab{"News", "t1", {{"n1", "First", "https://n/1", "12-16"}, {"n2", "Second", "https://n/2", ""}}};
    data.SetNewsTabs({tab});
    data.SetMoreNews(AnnLinkInfo{"https://more", "m1"});
    data.SetStartTime(1797422400123);

    // Three banners set earlier are replaced by one, while the news tabs, link and time set before
    // stay untouched.
    data.SetBanners({Banner("z")});
    ASSERT_EQ(1u, data.m_banners.size());
    EXPECT_EQ("z", data.m_banners[0].banner_id);
    EXPECT_EQ("C:\\img\\banner\\z.png", data.m_banners[0].local_path);
    EXPECT_EQ("https://h/z", data.m_banners[0].href);
    EXPECT_EQ("https://img/z.png", data.m_banners[0].img_url);
    EXPECT_EQ("md5-z", data.m_banners[0].md5);
    ASSERT_EQ(1u, data.m_newsTabs.size());
    ASSERT_EQ(2u, data.m_newsTabs[0].details.size());
    EXPECT_EQ("Second", data.m_newsTabs[0].details[1].text);
    EXPECT_EQ("https://more", data.m_moreNews.href);
    EXPECT_EQ("m1", data.m_moreNews.id);
    EXPECT_EQ(1797422400123, data.m_startTimeMs);

    // Empty lists empty the members; a link of the member itself keeps it.
    data.SetBanners({});
    data.SetNewsTabs({});
    // Passing the member to its own setter must keep both of its fields.
    data.SetMoreNews(data.m_moreNews);
    EXPECT_TRUE(data.m_banners.empty());
    EXPECT_TRUE(data.m_newsTabs.empty());
    EXPECT_EQ("https://more", data.m_moreNews.href);
    EXPECT_EQ("m1", data.m_moreNews.id);

    CToolbarMgr toolbar;
    ToolbarItemInfo item;
    item.toolbar_id = "t7";
    item.menus.push_back(ToolbarMenuInfo{"Text", "https://u", "", ToolbarMenuInfo::kText, "m7", ""});
    toolbar.SetToolbarItems({item, item});
    // Two items followed by one leaves one item, so the toolbar setter replaces rather than
    // appends.
    toolbar.SetToolbarItems({item});
    toolbar.SetStartTime(42);
    ASSERT_EQ(1u, toolbar.m_items.size());
    EXPECT_EQ("t7", toolbar.m_items[0].toolbar_id);
    ASSERT_EQ(1u, toolbar.m_items[0].menus.size());
    EXPECT_EQ("m7", toolbar.m_items[0].menus[0].menu_id);
    EXPECT_EQ(42, toolbar.m_startTimeMs);
}
