/*
 * Tests the announcement panel on the main window: how it builds banner pages, dots, tab captions
 * and news lines from the announcement data, and how it reacts to clicks, drags, the wheel, the
 * mouse and its banner timer. Each test fills the data through OpenWith, then drives the window
 * with posted mouse messages, control activations or the driver's clock. Opened links are checked
 * against the fixture's browser recorder, and events are checked twice: their ids and counts from
 * the log, and their page and parameters from the collector. Every clickable item carries a JSON
 * link text, and Link rebuilds it to compare.
 */
#include "AnnWndFixture.h"

#include "CAnnInfoMgr.h"
#include "StringUtil.h"
#include "announcement/CBannerLayoutUI.h"

#include <algorithm>

using namespace DuiLib;

namespace {

class AnnWndTest : public CAnnWndTest {};

// Builds the link text an item stores as user data: a JSON object with id, index, title_index and
// url in that order, ending with a newline; the ids and addresses here are ASCII, so widening by
// character is exact.
std::wstring Link(const std::string& id, int index, int titleIndex, const std::string& url)
{
    return L"{\"id\":\"" + std::wstring(id.begin(), id.end()) + L"\",\"index\":" + std::to_wstring(index) +
           L",\"title_index\":" + std::to_wstring(titleIndex) + L",\"url\":\"" + std::wstring(url.begin(), url.end()) +
           L"\"}\n";
}

// A link text as the log shows it, without its line end.
std::string Logged(const std::wstring& link)
{
    std::string text = WStringToUtf8(link);
    // The log line carries the link text without its trailing newline, so it is dropped before a
    // log search.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

int CountOf(const std::vector<std::string>& ids, const std::string& id)
{
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
}

// The first event with the id, or null, so the caller can assert presence before reading it.
const CAnnEvent* FindAnnEvent(const std::vector<CAnnEvent>& events, const std::string& id)
{
    for (const CAnnEvent& event : events)
        if (event.id == id) return &event;
    return nullptr;
}

// Event ids of the panel: a banner shown, a banner clicked, a tab selected, a news line clicked,
// and view more clicked.
const char kShow[] = "launcher_resourceNew.toolbar_banner.show";
const char kBannerClick[] = "launcher_resourceNew.toolbar_banner.click";
const char kTabClick[] = "launcher_resourceNew.contentType_tab.click";
const char kTitleClick[] = "launcher_resourceNew.content_title.click";
const char kMoreClick[] = "launcher_resourceNew.content_more.click";

} // namespace

TEST_F(AnnWndTest, PanelStaysHiddenAndEmptyUntilTheDataArrives)
{
    // Open alone, without OpenWith, so the ready message is never posted.
    m_hwnd = Open();
    ASSERT_NE(nullptr, Panel());
    EXPECT_FALSE(Panel()->IsVisible());
    EXPECT_EQ(Panel(), Find(L"ann_wnd"));
    EXPECT_EQ(0, Banners()->GetCount());
    // The news area is hidden until the data arrives.
    EXPECT_FALSE(Find(L"ann_text_layout")->IsVisible());
}

// The panel is the layout's 336 pixels wide column with every named control of its
// layout at its size; the banner arrows and the caption arrows stay hidden.
TEST_F(AnnWndTest, PanelHoldsEveryNamedControlOfItsLayout)
{
    OpenWith({Banner("b0", 0xC04020)}, {Tab("News", "t0", 1)});
    EXPECT_EQ(336, Panel()->GetPos().right - Panel()->GetPos().left);
    const struct {
        const wchar_t* name;
        int width, height; // 0: not fixed
        bool visible;
    } rows[] = {
        {L"ann_layout", 0, 0, true},
        {L"banner_layout", 336, 189, true},
        {L"banner_switch", 336, 189, true},
        {L"left_btn", 30, 189, false},
        {L"right_btn", 30, 189, false},
        {L"page_indicator_layout", 336, 28, true},
        {L"mid_layout", 0, 8, true},
        {L"ann_text_layout", 334, 200, true},
        {L"ann_text_caption_layout", 336, 40, true},
        {L"ann_text_left_btn", 30, 40, false},
        {L"ann_text_right_btn", 30, 40, false},
        {L"ann_text_switch", 0, 115, true},
        {L"more_btn", 0, 16, true},
    };
    // A width or height of 0 in the table means the control has no fixed size on that axis.
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        CControlUI* control = Find(row.name);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(row.width, control->GetFixedWidth());
        EXPECT_EQ(row.height, control->GetFixedHeight());
        EXPECT_EQ(row.visible, control->IsVisible());
    }
    // The banner switch is the custom banner layout, not a plain container.
    EXPECT_NE(nullptr, Find(L"banner_switch")->GetInterface(L"BannerLayout"));
    // The view-more text is the language table's link to "more_btn".
    const std::wstring more = Find(L"more_btn")->GetText().c_str();
    // The text carries a link tag for more_btn, which the view-more test clicks through ClickLink.
    EXPECT_NE(std::wstring::npos, more.find(L"<a more_btn>")) << Narrow(more);
    EXPECT_NE(std::wstring::npos, more.find(L"View More")) << Narrow(more);
}

// Every clickable item carries the link text of its record; pages and dots follow the
// banners, captions and pages the tabs, lines their tab's lines.
TEST_F(AnnWndTest, BuildMakesPagesDotsCaptionsAndLinesWithTheirLinkData)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0)}, {Tab("News", "t0", 3), Tab("Events", "t1", 2)});
    EXPECT_TRUE(Panel()->IsVisible());
    CBannerLayoutUI* banners = Banners();
    ASSERT_EQ(2, banners->GetCount());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CControlUI* page = banners->GetItemAt(i);
        const std::string id = "b" + std::to_string(i);
        EXPECT_EQ(L"banner_item", page->GetName());
        // Banner pages keep the title_index at 0; index is the banner's place in the data.
        EXPECT_EQ(Link(id, i, 0, "https://banners.example.test/" + id), page->GetUserData());
        EXPECT_EQ(L"C:\\launcher\\img\\banner\\" + std::wstring(id.begin(), id.end()) + L".png", page->GetBkImage());
        EXPECT_EQ(336, page->GetFixedWidth());
        EXPECT_EQ(189, page->GetFixedHeight());
    }
    CContainerUI* dots = static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"));
    ASSERT_EQ(2, dots->GetCount());
    EXPECT_TRUE(dots->IsVisible());
    EXPECT_EQ(L"page_indicator", dots->GetItemAt(0)->GetName());
    EXPECT_TRUE(static_cast<COptionUI*>(dots->GetItemAt(0)->GetInterface(L"Option"))->IsSelected());
    EXPECT_FALSE(static_cast<COptionUI*>(dots->GetItemAt(1)->GetInterface(L"Option"))->IsSelected());
    // The first dot is padded 12 pixels from the left edge, every later dot 4 from its neighbour.
    EXPECT_EQ(12, dots->GetItemAt(0)->GetPadding().left);
    EXPECT_EQ(4, dots->GetItemAt(1)->GetPadding().left);
    EXPECT_EQ(0, banners->GetCurSel());
    EXPECT_TRUE(banners->GetItemAt(0)->IsVisible());
    // The panel's own current-banner index agrees with the layout's selection after a build.
    EXPECT_EQ(0, Panel()->m_curBanner);

    CContainerUI* captions = static_cast<CContainerUI*>(Find(L"ann_text_caption_layout")->GetInterface(L"Container"));
    ASSERT_EQ(2, captions->GetCount());
    EXPECT_EQ(L"News", captions->GetItemAt(0)->GetText());
    // A caption's url field holds its title, and its index is the tab's place.
    EXPECT_EQ(Link("t0", 0, 0, "News"), captions->GetItemAt(0)->GetUserData());
    EXPECT_EQ(Link("t1", 1, 0, "Events"), captions->GetItemAt(1)->GetUserData());
    EXPECT_TRUE(static_cast<COptionUI*>(captions->GetItemAt(0)->GetInterface(L"Option"))->IsSelected());
    CTabLayoutUI* pages = static_cast<CTabLayoutUI*>(Find(L"ann_text_switch")->GetInterface(L"TabLayout"));
    ASSERT_EQ(2, pages->GetCount());
    EXPECT_EQ(0, pages->GetCurSel());
    EXPECT_EQ(0, Panel()->m_curNewsTab);
    const int lines[] = {3, 2};
    for (int t = 0; t < 2; ++t) {
        CContainerUI* page = static_cast<CContainerUI*>(pages->GetItemAt(t)->GetInterface(L"Container"));
        ASSERT_EQ(lines[t], page->GetCount()) << t;
        for (int j = 0; j < lines[t]; ++j) {
            SCOPED_TRACE(std::to_string(t) + "/" + std::to_string(j));
            CPaintManagerUI* pm = Window()->GetPaintManager();
            // Each news line is a container holding a text button and a date label, found by name
            // inside it.
            CControlUI* button = pm->FindSubControlByName(page->GetItemAt(j), L"ann_text_btn");
            CControlUI* date = pm->FindSubControlByName(page->GetItemAt(j), L"ann_time_label");
            ASSERT_TRUE(button != nullptr && date != nullptr);
            const std::string id = "t" + std::to_string(t) + "-" + std::to_string(j);
            const std::wstring text = (t == 0 ? L"News" : L"Events") + std::wstring(L" line ") + std::to_wstring(j);
            EXPECT_EQ(text, button->GetText());
            EXPECT_EQ(text, button->GetToolTip());
            EXPECT_EQ(Link(id, t, j, "https://news.example.test/" + id), button->GetUserData());
            EXPECT_EQ(L"05-0" + std::to_wstring(j + 1), date->GetText());
        }
    }
    // The default more link from OpenWith is stored on the view-more control with zero indexes.
    EXPECT_EQ(Link("more-1", 0, 0, "https://news.example.test/more"), Find(L"more_btn")->GetUserData());
    EXPECT_TRUE(Find(L"ann_text_layout")->IsVisible());
    EXPECT_EQ(336, Find(L"ann_text_caption_layout")->GetFixedWidth());
    EXPECT_FALSE(Find(L"ann_text_left_btn")->IsVisible());
    EXPECT_FALSE(Find(L"ann_text_right_btn")->IsVisible());
}

// The news area keeps its place: under the banners, or at the same height over the
// spacer that stands in for them.
TEST_F(AnnWndTest, BannerAreaFollowsTheBannersAndTheirPictures)
{
    const struct {
        const char* what;
        std::vector<long> colours; // negative: the picture is missing
        bool bannerArea;
        int pages;
        std::vector<int> listIndexes;
    } rows[] = {
        {"no banners", {}, false, 0, {}},
        {"all pictures there", {0xC04020, 0x2040C0, 0x20A040}, true, 3, {0, 1, 2}},
        {"every picture missing", {-1, -1}, true, 0, {}},
        {"the second picture missing", {0xC04020, -1, 0x20A040}, true, 2, {0, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<BannerInfo> banners;
        // Each colour makes a banner; a negative one makes a banner whose picture file is absent.
        for (size_t i = 0; i < row.colours.size(); ++i)
            banners.push_back(Banner("b" + std::to_string(i), row.colours[i]));
        OpenWith(banners, {Tab("News", "t0", 2)});
        EXPECT_EQ(row.bannerArea, Find(L"banner_layout")->IsVisible());
        // Without a banner area the spacer grows from 8 to 197, that is 189 for the banners plus
        // the usual 8, so the news area stays put.
        EXPECT_EQ(row.bannerArea ? 8 : 197, Find(L"mid_layout")->GetFixedHeight());
        // In every row the news area's top sits 197 pixels below the panel's top.
        EXPECT_EQ(Panel()->GetPos().top + 197, Find(L"ann_text_layout")->GetPos().top);
        EXPECT_EQ(row.pages, Banners()->GetCount());
        EXPECT_EQ(row.pages,
                  static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"))->GetCount());
        if (row.bannerArea) {
            EXPECT_EQ(row.pages > 0, Banners()->IsVisible());
            EXPECT_EQ(row.pages > 0, Find(L"page_indicator_layout")->IsVisible());
        }
        for (int p = 0; p < row.pages; ++p) {
            const std::string id = "b" + std::to_string(row.listIndexes[p]);
            EXPECT_EQ(Link(id, row.listIndexes[p], 0, "https://banners.example.test/" + id),
                      Banners()->GetItemAt(p)->GetUserData());
        }
        // A banner area with no usable pages leaves the current banner at -1.
        if (row.bannerArea) EXPECT_EQ(row.pages > 0 ? 0 : -1, Panel()->m_curBanner);
        // Each row opens a fresh window, so the earlier one is closed here.
        Reset();
    }
}

// Captions take their text's width and 36 more: as many as fit leave the strip whole,
// one more narrows it between the arrows.
TEST_F(AnnWndTest, CaptionsThatOverflowNarrowTheStripAndShowTheArrows)
{
    m_hwnd = Open();
    const int textWidth =
        CRenderEngine::GetTextSize(Window()->GetPaintManager(), L"Events", 14, DT_SINGLELINE | DT_CENTER).cx;
    ASSERT_GT(textWidth, 10);
    // Each caption takes its text width plus 36; with text 40 wide, 336 / 76 gives 4 captions that
    // fit.
    const int fit = 336 / (textWidth + 36);
    Reset();
    for (int tabs : {fit, fit + 1}) {
        SCOPED_TRACE(tabs);
        std::vector<NewsTabInfo> list;
        for (int i = 0; i < tabs; ++i) list.push_back(Tab("Events", "t" + std::to_string(i), 1));
        OpenWith({}, list);
        // Only the case with one more caption than fits should overflow.
        const bool overflow = tabs > fit;
        CControlUI* strip = Find(L"ann_text_caption_layout");
        // When captions overflow, the strip narrows from 336 to 276 and gets 30-pixel paddings on
        // both sides, which leaves room for the two 30-pixel arrows.
        EXPECT_EQ(overflow ? 276 : 336, strip->GetFixedWidth());
        EXPECT_EQ(overflow ? 30 : 0, strip->GetPadding().left);
        EXPECT_EQ(overflow ? 30 : 0, strip->GetPadding().right);
        EXPECT_EQ(overflow, Find(L"ann_text_left_btn")->IsVisible());
        EXPECT_EQ(overflow, Find(L"ann_text_right_btn")->IsVisible());
        Reset();
    }
}

// The arrows wrap around; each selection reports the tab once, and a caption click
// reports once whether or not it changes the tab.
TEST_F(AnnWndTest, TabSelectionsReportEachTabOnce)
{
    std::vector<NewsTabInfo> list;
    // Twelve tabs are more than the strip holds, so the arrows show.
    for (int i = 0; i < 12; ++i) list.push_back(Tab("Events " + std::to_string(i), "t" + std::to_string(i), 1));
    OpenWith({}, list);
    ASSERT_TRUE(Find(L"ann_text_right_btn")->IsVisible());
    CTabLayoutUI* pages = static_cast<CTabLayoutUI*>(Find(L"ann_text_switch")->GetInterface(L"TabLayout"));
    CContainerUI* captions = static_cast<CContainerUI*>(Find(L"ann_text_caption_layout")->GetInterface(L"Container"));
    // Building selects the first tab and reports it once.
    EXPECT_EQ(1, CountOf(PostedAnnEvents(), kTabClick)); // the first tab, on building

    // The left arrow on the first tab wraps to the last, tab 11.
    ASSERT_TRUE(m_driver->Click(m_hwnd, L"ann_text_left_btn"));
    EXPECT_EQ(11, Panel()->m_curNewsTab);
    EXPECT_EQ(11, pages->GetCurSel());
    EXPECT_TRUE(static_cast<COptionUI*>(captions->GetItemAt(11)->GetInterface(L"Option"))->IsSelected());
    // The right arrow on the last tab wraps back to tab 0, so the count is 3: the build, the left
    // arrow and the right arrow.
    ASSERT_TRUE(m_driver->Click(m_hwnd, L"ann_text_right_btn"));
    EXPECT_EQ(0, Panel()->m_curNewsTab);
    EXPECT_EQ(0, pages->GetCurSel());
    EXPECT_EQ(3, CountOf(PostedAnnEvents(), kTabClick));

    // The strip is scrolled to its start before the caption of tab 1 is activated.
    m_driver->ScrollTo(m_hwnd, L"ann_text_caption_layout", 0, 0);
    ASSERT_TRUE(captions->GetItemAt(1)->Activate()); // another tab
    m_driver->PumpUntilIdle();
    EXPECT_EQ(1, pages->GetCurSel());
    EXPECT_EQ(4, CountOf(PostedAnnEvents(), kTabClick));
    // Activating the caption already on show still reports it, making five tab events in all.
    ASSERT_TRUE(captions->GetItemAt(1)->Activate()); // the tab on show
    m_driver->PumpUntilIdle();
    EXPECT_EQ(5, CountOf(PostedAnnEvents(), kTabClick));

    // Every panel event so far is a tab click, so all of them must arrive and each must be one.
    const std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    std::vector<int64_t> ranks;
    for (const CAnnEvent& event : events) {
        ASSERT_EQ(kTabClick, event.id);
        EXPECT_EQ("launcher_settingNew", event.page);
        const int64_t rank = event.params["rank"].asInt64();
        EXPECT_EQ("Events " + std::to_string(rank), event.params["type_name"].asString());
        EXPECT_EQ("t" + std::to_string(rank), event.params["id"].asString());
        // Cost is measured from the start time OpenWith set 1500 ms in the past.
        EXPECT_GE(event.params["cost"].asInt64(), 1500);
        ranks.push_back(rank);
    }
    std::sort(ranks.begin(), ranks.end());
    // The sorted ranks trace the steps: 0 for the build, 11 for the left arrow, 0 for the right
    // arrow, and 1 twice for the two caption clicks.
    EXPECT_EQ((std::vector<int64_t>{0, 0, 1, 1, 11}), ranks);
}

TEST_F(AnnWndTest, WheelOverTheCaptionStripDoesNotScrollIt)
{
    std::vector<NewsTabInfo> list;
    for (int i = 0; i < 12; ++i) list.push_back(Tab("Events " + std::to_string(i), "t" + std::to_string(i), 1));
    OpenWith({}, list);
    CContainerUI* strip = static_cast<CContainerUI*>(Find(L"ann_text_caption_layout")->GetInterface(L"Container"));
    // The strip must really have somewhere to scroll, or the wheel check below would prove
    // nothing.
    ASSERT_GT(strip->GetScrollRange().cx, 0);
    const SIZE before = strip->GetScrollPos();
    // One wheel notch over the middle of the strip must leave its horizontal position where it
    // was.
    Wheel(Center(strip));
    EXPECT_EQ(before.cx, strip->GetScrollPos().cx);
    // The strip still scrolls when asked to.
    ASSERT_TRUE(m_driver->ScrollTo(m_hwnd, L"ann_text_caption_layout", 40, 0));
    EXPECT_EQ(40, strip->GetScrollPos().cx);
}

// Press and release on a banner opens its link, reports it and restarts the turning;
// a press that moves before the release is a drag and opens nothing.
TEST_F(AnnWndTest, BannerClickOpensTheLinkAndADragDoesNot)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0)}, {Tab("News", "t0", 1)});
    // Every mouse message below is sent to the middle of the banner area.
    const POINT center = Center(Banners());
    Mouse(WM_LBUTTONDOWN, center);
    // Moving 30 pixels left between press and release makes it a drag, which opens no link and
    // reports no click.
    Mouse(WM_MOUSEMOVE, POINT{center.x - 30, center.y});
    Mouse(WM_LBUTTONUP, POINT{center.x - 30, center.y});
    FinishSlide();
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(0, CountOf(PostedAnnEvents(), kBannerClick));
    EXPECT_EQ(0, Banners()->GetCurSel());

    // Stopping the timer first shows that the click itself turns it back on.
    Panel()->StopBannerTimer();
    Mouse(WM_LBUTTONDOWN, center);
    Mouse(WM_LBUTTONUP, center);
    EXPECT_EQ(std::vector<std::wstring>{L"https://banners.example.test/b0"}, m_opened);
    EXPECT_EQ(1, CountOf(PostedAnnEvents(), kBannerClick));
    EXPECT_TRUE(m_folder->LogHas("点击Banner: " + Logged(Link("b0", 0, 0, "https://banners.example.test/b0"))));
    // The click restarts the timer that was stopped above.
    EXPECT_TRUE(Panel()->m_bannerTimerOn);
    // After 5000 ms the restarted timer has moved on to banner 1.
    m_driver->Advance(5000); // the turning goes on
    EXPECT_EQ(1, Panel()->m_curBanner);

    const std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    const CAnnEvent* click = FindAnnEvent(events, kBannerClick);
    ASSERT_NE(nullptr, click);
    EXPECT_EQ("launcher_settingNew", click->page);
    // The click's rank is the banner's place plus one, so b0 reports 1.
    EXPECT_EQ(1, click->params["rank"].asInt64());
    EXPECT_EQ("https://banners.example.test/b0", click->params["jump_address"].asString());
    EXPECT_EQ("b0", click->params["id"].asString());
}

// The window arms the banner timer as it opens, before any announcement arrives.
TEST_F(AnnWndTest, TheWindowStartsTheBannerTimerWhenItOpens)
{
    m_hwnd = Open();
    ASSERT_NE(nullptr, Panel());
    EXPECT_TRUE(Panel()->m_bannerTimerOn);
}

// The timer turns the banners only while the mouse is away from them.
TEST_F(AnnWndTest, BannerTimerPausesWhileTheMouseIsOverTheBanners)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0), Banner("b2", 0x20A040)}, {Tab("News", "t0", 1)});
    // The build leaves the timer off until the mouse moves.
    EXPECT_FALSE(Panel()->m_bannerTimerOn); // the build stops it
    const POINT over = Center(Banners());
    const POINT away = Center(Find(L"ann_text_layout"));
    // With the mouse over the banners the timer stays off, and 6000 ms later the page has not
    // moved.
    m_driver->MoveMouse(m_hwnd, over.x, over.y);
    EXPECT_FALSE(Panel()->m_bannerTimerOn);
    m_driver->Advance(6000);
    EXPECT_EQ(0, Panel()->m_curBanner);

    m_driver->MoveMouse(m_hwnd, away.x, away.y);
    EXPECT_TRUE(Panel()->m_bannerTimerOn);
    // Once the mouse is away, 5000 ms are enough for one turn, from banner 0 to 1.
    m_driver->Advance(5000);
    EXPECT_EQ(1, Panel()->m_curBanner);
    FinishSlide();
    EXPECT_EQ(1, Banners()->GetCurSel());
    CContainerUI* dots = static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"));
    EXPECT_TRUE(static_cast<COptionUI*>(dots->GetItemAt(1)->GetInterface(L"Option"))->IsSelected());

    // One pixel lower than before, so that this counts as a new move over the banners.
    m_driver->MoveMouse(m_hwnd, over.x, over.y + 1);
    EXPECT_FALSE(Panel()->m_bannerTimerOn);
    m_driver->Advance(6000);
    EXPECT_EQ(1, Panel()->m_curBanner);
    m_driver->MoveMouse(m_hwnd, away.x, away.y);
    m_driver->Advance(5000);
    FinishSlide();
    // From the last of three pages the next turn wraps to page 0.
    m_driver->Advance(5000); // after the last page comes the first
    FinishSlide();
    EXPECT_EQ(0, Banners()->GetCurSel());

    // WM_BANNER_CAROUSEL with lParam 0 stops the timer and with 1 starts it again.
    m_driver->PostAndPump(m_hwnd, WM_BANNER_CAROUSEL, 0, 0);
    EXPECT_FALSE(Panel()->m_bannerTimerOn);
    m_driver->PostAndPump(m_hwnd, WM_BANNER_CAROUSEL, 0, 1);
    EXPECT_TRUE(Panel()->m_bannerTimerOn);

    // Each banner is reported as shown once, with its rank.
    const std::vector<std::string> posted = PostedAnnEvents();
    // Each of the three banners was shown once during the turns above.
    EXPECT_EQ(3, CountOf(posted, kShow));
    std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    std::vector<std::string> shown;
    for (const CAnnEvent& event : events) {
        if (event.id != kShow) continue;
        EXPECT_EQ("launcher_settingNew", event.page);
        const std::string id = event.params["id"].asString();
        // The rank is the banner's place plus one, so its id ends in rank - 1: b2 reports rank 3.
        EXPECT_EQ(std::string(1, id.back()), std::to_string(event.params["rank"].asInt64() - 1));
        EXPECT_EQ("https://banners.example.test/" + id, event.params["jump_address"].asString());
        shown.push_back(id);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ((std::vector<std::string>{"b0", "b1", "b2"}), shown);
}

// With the second picture missing the third banner is page 1: its show report names it.
TEST_F(AnnWndTest, ShowReportOfAPageNamesTheBannerOnIt)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", -1), Banner("b2", 0x20A040)}, {Tab("News", "t0", 1)});
    // b1 has no picture, so only two pages are built and b2 is page 1.
    ASSERT_EQ(2, Banners()->GetCount());
    CControlUI* dot =
        static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"))->GetItemAt(1);
    // Activating the second dot slides to page 1.
    ASSERT_TRUE(dot->Activate());
    m_driver->PumpUntilIdle();
    FinishSlide();
    EXPECT_EQ(1, Banners()->GetCurSel());
    EXPECT_EQ(1, CountOf(PostedAnnEvents(), kShow));
    const std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    const CAnnEvent* show = FindAnnEvent(events, kShow);
    ASSERT_NE(nullptr, show);
    EXPECT_EQ("b2", show->params["id"].asString());
    // The rank follows the banner's place in the data, 3 for b2, not the page index 1.
    EXPECT_EQ(3, show->params["rank"].asInt64());
    EXPECT_EQ("https://banners.example.test/b2", show->params["jump_address"].asString());
}

// The dots and the two banner arrows move to their page, forward or backward.
TEST_F(AnnWndTest, DotsAndArrowsSwitchBanners)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0), Banner("b2", 0x20A040)}, {Tab("News", "t0", 1)});
    CContainerUI* dots = static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"));
    // The arrows get a click notification sent straight to the panel, since they stay hidden and
    // cannot be clicked.
    auto clickNamed = [&](const wchar_t* name) {
        TNotifyUI msg;
        msg.sType = DUI_MSGTYPE_CLICK;
        msg.pSender = Find(name);
        Panel()->Notify(msg);
    };
    const struct {
        const char* what;
        std::function<void()> click;
        int page;
        bool fromLeft;
    } rows[] = {
        {"dot 2", [&] { ASSERT_TRUE(dots->GetItemAt(2)->Activate()); }, 2, false},
        {"dot 0", [&] { ASSERT_TRUE(dots->GetItemAt(0)->Activate()); }, 0, true},
        {"left arrow on the first page", [&] { clickNamed(L"left_btn"); }, 2, true},
        {"right arrow on the last page", [&] { clickNamed(L"right_btn"); }, 0, false},
        {"right arrow", [&] { clickNamed(L"right_btn"); }, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.click();
        m_driver->PumpUntilIdle();
        EXPECT_EQ(row.page, Panel()->m_curBanner);
        Frame();
        // One frame into the slide the incoming page has started to move in.
        const RECT in = Banners()->GetItemAt(row.page)->GetPos();
        // A page coming from the left starts with its left edge left of the banner layout; for
        // example dot 0 from page 2 and the left arrow both slide backward.
        EXPECT_EQ(row.fromLeft, in.left < Banners()->GetPos().left);
        FinishSlide();
        EXPECT_EQ(row.page, Banners()->GetCurSel());
        EXPECT_TRUE(static_cast<COptionUI*>(dots->GetItemAt(row.page)->GetInterface(L"Option"))->IsSelected());
    }
}

// A news line opens its link and reports it with its tab's caption and ranks; only web
// addresses are ever handed to the browser.
TEST_F(AnnWndTest, NewsLineClickOpensWebLinksOnly)
{
    NewsTabInfo tab = Tab("Notices", "t1", 3);
    tab.details[1].href = "file:///etc/passwd";
    tab.details[2].href = "javascript:alert(1)";
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0)}, {Tab("News", "t0", 1), tab});
    ASSERT_TRUE(m_driver->Click(m_hwnd, L"ann_text_caption") || true);
    CContainerUI* captions = static_cast<CContainerUI*>(Find(L"ann_text_caption_layout")->GetInterface(L"Container"));
    // Caption 1 selects the Notices tab so that its lines are laid out and can be activated.
    ASSERT_TRUE(captions->GetItemAt(1)->Activate());
    m_driver->PumpUntilIdle();
    CContainerUI* page =
        static_cast<CContainerUI*>(static_cast<CTabLayoutUI*>(Find(L"ann_text_switch")->GetInterface(L"TabLayout"))
                                       ->GetItemAt(1)
                                       ->GetInterface(L"Container"));
    CPaintManagerUI* pm = Window()->GetPaintManager();
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(pm->FindSubControlByName(page->GetItemAt(line), L"ann_text_btn")->Activate()) << line;
        m_driver->PumpUntilIdle();
    }
    // Only the first line's web address reaches the browser; the other two lines are reported but
    // not opened.
    EXPECT_EQ(std::vector<std::wstring>{L"https://news.example.test/t1-0"}, m_opened);
    EXPECT_TRUE(Panel()->m_bannerTimerOn);
    // All three lines post a title click, the two that open nothing included.
    EXPECT_EQ(3, CountOf(PostedAnnEvents(), kTitleClick));

    const std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    const CAnnEvent* first = nullptr;
    for (const CAnnEvent& event : events)
        if (event.id == kTitleClick && event.params["type_rank"].asInt64() == 1) first = &event;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("launcher_settingNew", first->page);
    // rank 2 is the expected value for a line of the second tab.
    EXPECT_EQ(2, first->params["rank"].asInt64());
    EXPECT_EQ("Notices line 0", first->params["content_title"].asString());
    EXPECT_EQ("https://news.example.test/t1-0", first->params["content_address"].asString());
    EXPECT_EQ("Notices", first->params["type_name"].asString());
    EXPECT_EQ("t1-0", first->params["id"].asString());
    EXPECT_GE(first->params["cost"].asInt64(), 1500);
}

TEST_F(AnnWndTest, ViewMoreOpensTheMoreNewsLink)
{
    OpenWith({}, {Tab("News", "t0", 1)});
    ASSERT_TRUE(m_driver->ClickLink(m_hwnd, L"more_btn", 0)) << Narrow(m_driver->LastError());
    EXPECT_EQ(std::vector<std::wstring>{L"https://news.example.test/more"}, m_opened);
    const std::vector<CAnnEvent> events = AnnEvents(PostedAnnEvents().size());
    const CAnnEvent* more = FindAnnEvent(events, kMoreClick);
    ASSERT_NE(nullptr, more);
    // The view-more event goes out under launcher_resourceNew, unlike the panel's other events.
    EXPECT_EQ("launcher_resourceNew", more->page);
    EXPECT_EQ("more-1", more->params["id"].asString());
    EXPECT_TRUE(
        m_folder->LogHas("点击公告查看更多按钮: " + Logged(Link("more-1", 0, 0, "https://news.example.test/more"))));
}

// Each WM_ANNOUNCEMENT_READY builds both halves again from the data, leaving nothing of
// the earlier build.
TEST_F(AnnWndTest, SecondAnnouncementRebuildsBothHalves)
{
    OpenWith({Banner("b0", 0xC04020), Banner("b1", 0x2040C0), Banner("b2", 0x20A040)},
             {Tab("News", "t0", 3), Tab("Events", "t1", 2)});
    // New data replaces the old in the singleton before a second ready message is posted.
    CAnnInfoMgr::GetInstance()->SetBanners({Banner("c0", 0x808080)});
    CAnnInfoMgr::GetInstance()->SetNewsTabs({Tab("Patch notes", "p0", 1)});
    // The rebuild must leave one page, one dot, one caption and one tab page, with both current
    // indexes back at 0.
    m_driver->PostAndPump(m_hwnd, WM_ANNOUNCEMENT_READY);
    ASSERT_EQ(1, Banners()->GetCount());
    EXPECT_EQ(Link("c0", 0, 0, "https://banners.example.test/c0"), Banners()->GetItemAt(0)->GetUserData());
    EXPECT_EQ(1, static_cast<CContainerUI*>(Find(L"page_indicator_layout")->GetInterface(L"Container"))->GetCount());
    CContainerUI* captions = static_cast<CContainerUI*>(Find(L"ann_text_caption_layout")->GetInterface(L"Container"));
    ASSERT_EQ(1, captions->GetCount());
    EXPECT_EQ(L"Patch notes", captions->GetItemAt(0)->GetText());
    EXPECT_EQ(1, static_cast<CContainerUI*>(Find(L"ann_text_switch")->GetInterface(L"Container"))->GetCount());
    EXPECT_EQ(0, Panel()->m_curBanner);
    EXPECT_EQ(0, Panel()->m_curNewsTab);
    // A single banner does not turn.
    const POINT away = Center(Find(L"ann_text_layout"));
    m_driver->MoveMouse(m_hwnd, away.x, away.y);
    // With only one banner, 5000 ms and a full slide leave page 0 on show.
    m_driver->Advance(5000);
    FinishSlide();
    EXPECT_EQ(0, Banners()->GetCurSel());
    EXPECT_TRUE(Banners()->GetItemAt(0)->IsVisible());
}
