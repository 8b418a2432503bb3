/*
 * Tests RunLauncherInfo, which posts a signed form to the service hosts in turn until one answer
 * parses. It fills the announcement and toolbar holders, fetches banner, toolbar and background
 * pictures, and reports to the window through a LauncherInfoSink. A fixed clock pins the form's
 * timestamp, so the signature can be recomputed here with OwnMd5Hex. CSinkRecord turns each sink
 * callback into a text line, so the order and number of callbacks compare as vectors. The loaded
 * counter persists across runs and turns a later run into a no-op. RunBackgroundDownload and
 * BackgroundDownloadUrl are also tested directly.
 */
#include "LauncherInfo.h"

#include <Win32.h>
#include <gtest/gtest.h>

#include <Sandbox.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CAnnInfoMgr.h"
#include "CToolbarMgr.h"
#include "FixedClock.h"
#include "LifecycleMessages.h"
#include "LifecycleTestKit.h"
#include "StringUtil.h"

using lifecycletest::OwnMd5Hex;
using lifecycletest::ParseJson;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

// Only this route gets scripted answers. Pictures are served on their own paths and counted with
// Gets.
const char kPath[] = "/sdk/pc/launcher/info";
// The secret is appended to the encoded fields before hashing, as the signature check recomputes
// it.
const char kSecret[] = "fedcba9876543210fedcba9876543210";
// The fixture sets startTimeMs 2500 ms before this time. The holders are expected to store that
// value unchanged.
const long long kNowSeconds = 1797422400; // 2026-12-16 12:00:00 UTC, the fixed clock
const wchar_t kModuleDir[] = L"C:\\Launcher\\";
// Cached pictures are expected under these folders beside the module, named by the last segment of
// their address.
const wchar_t kBanners[] = L"C:\\Launcher\\img\\banner\\";
const wchar_t kToolbars[] = L"C:\\Launcher\\img\\toolbars\\";
// Only answers with an error status post this event. In the cases a 500 gives one, while an
// unparsable 200 or an answer with an error code gives none.
const char kFailedEvent[] = "launcher_mainInterface.game_process_req_news_failed.api";
const char kBgEvent[] = "launcher_mainInterface.get_main_asset.update_bgimage";

using lifecycletest::Files;

// This wraps the given data in a success envelope with code 0.
std::string Ok(const std::string& data)
{
    return R"({"code":0,"message":"ok","data":)" + data + "}";
}

// Every call of the sink as a line, in order.
class CSinkRecord {
public:
    // Every callback captures this record, so the record must outlive the sink. Parameters are
    // kept only for events, so params[i] belongs to the i-th event, not the i-th line.
    LauncherInfoSink Sink()
    {
        LauncherInfoSink sink;
        sink.postEvent = [this](const LauncherEvent& e) {
            lines.push_back("event " + WStringToUtf8(e.id) + " " + WStringToUtf8(e.page));
            params.push_back(e.params);
        };
        sink.startBackground = [this](const std::string& url) { lines.push_back("background " + url); };
        sink.storeWebPay = [this](const WebPayInfo& w) {
            webPay = w;
            lines.push_back("webpay");
        };
        sink.startPayPicture = [this] { lines.push_back("pay picture"); };
        sink.storeMobileGuide = [this](const DownloadAppInfo& g) {
            guide = g;
            lines.push_back("guide");
        };
        sink.post = [this](UINT message) { lines.push_back("post " + std::to_string(message)); };
        return sink;
    }
    std::vector<std::string> lines;
    std::vector<std::string> params;
    WebPayInfo webPay;
    DownloadAppInfo guide;
};

// This formats a message the same way the sink's post callback does, so expected lines can be
// built from the message constants.
std::string Post(UINT message)
{
    return "post " + std::to_string(message);
}

class LauncherInfoTest : public ::testing::Test {
protected:
    LauncherInfoTest()
    {
        // clockGuard is declared first. It is therefore built before this body installs the clock
        // and destroyed after the clock member.
        clock = CFixedClock::Install(2026, 12, 16, 12, 0, 0, 0);
        const std::wstring host = Utf8ToWString(lifecycletest::kServiceHost);
        request.downloaderKey = L"0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        request.gameId = L"19503";
        request.lang = L"cn";
        // All three hosts are the same test server, so falling back to the next host shows up as
        // repeated requests on one route.
        request.hosts = {host, host, host};
        request.signSecret = kSecret;
        request.startTimeMs = kNowSeconds * 1000 - 2500;
        request.moduleDir = kModuleDir;
        request.loaded = &loaded;
        request.annInfo = &annInfo;
        request.toolbar = &toolbar;
    }

    // The replies are served in order, one per request to kPath.
    void Answers(std::vector<TestHttpReply> replies) { services.server.Script(kPath, std::move(replies)); }
    LauncherInfoResult Run() { return RunLauncherInfo(request, record.Sink()); }

    size_t Gets(const std::string& path) const { return lifecycletest::GetCount(services.server, path); }

    CClockGuard clockGuard;
    std::shared_ptr<CFixedClock> clock;
    CSandbox box;
    lifecycletest::CServiceServer services;
    std::atomic<int> loaded{0};
    CAnnInfoMgr annInfo;
    CToolbarMgr toolbar;
    LauncherInfoRequest request;
    CSinkRecord record;
};

} // namespace

TEST_F(LauncherInfoTest, PostsTheSignedFormWithItsFourHeaders)
{
    struct Case {
        const wchar_t* key;
        const char* lang;
        // Worked example for the third case: the space, slash, ü (as UTF-8) and plus are
        // percent-encoded, and the tilde stays as it is. The fields are then joined with no
        // separator, and an empty key leaves the text starting at the game id.
        const char* encoded; // key + game id + lang + timestamp as the form's signature encodes it
    } cases[] = {
        {L"0f1e2d3c4b5a69788796a5b4c3d2e1f0", "cn", "0f1e2d3c4b5a69788796a5b4c3d2e1f019503cn1797422400"},
        {L"", "en", "19503en1797422400"},
        {L"k y/\u00fc+~", "zh-Hans", "k%20y%2F%C3%BC%2B~19503zh-Hans1797422400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        services.server.ClearRequests();
        request.downloaderKey = c.key;
        request.lang = Utf8ToWString(c.lang);
        loaded = 0;
        // Each case clears the loaded counter so that RunLauncherInfo sends its requests again
        // instead of returning AlreadyLoaded.
        Answers({TextReply(200, Ok("{}"))}); // an empty data object does not parse: every host is asked
        EXPECT_EQ(LauncherInfoOutcome::NoAnswer, Run().outcome);
        auto sent = services.server.Requests(kPath);
        ASSERT_EQ(3u, sent.size());
        const TestHttpRequest& r = sent[0];
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(kPath, r.target);
        EXPECT_EQ(lifecycletest::kServiceHost, r.Header("Host"));
        const std::string key = WStringToUtf8(c.key);
        // The form body carries the key as raw UTF-8. Only the signature input uses the encoded
        // form.
        const std::string sign = OwnMd5Hex(std::string(c.encoded) + kSecret);
        EXPECT_EQ("downloader_key=" + key + "&game_id=19503&lang=" + c.lang + "&timestamp=1797422400&sign=" + sign,
                  r.body);
        // Content-Length must match the body's byte count, which for the third case includes the
        // multi-byte ü.
        EXPECT_EQ(std::to_string(r.body.size()), r.Header("Content-Length"));
        EXPECT_EQ("application/x-www-form-urlencoded", r.Header("Content-Type"));
        EXPECT_EQ("keep-alive", r.Header("X-Requested-With"));
        EXPECT_EQ("Mozilla/5.0 Orvane", r.Header("User-Agent"));
        // One timestamp for every host of the run.
        EXPECT_EQ(r.body, sent[2].body);
    }
}

TEST_F(LauncherInfoTest, HostsAreAskedUntilOneAnswerParses)
{
    const std::string good = Ok(R"({"more_news":{"href":"https://news/more","id":"m1"}})");
    struct Case {
        const char* what;
        std::vector<TestHttpReply> replies;
        int attempts;
        LauncherInfoOutcome outcome;
        int failureEvents;
    } cases[] = {
        {"500, then a good answer", {TextReply(500, "busy"), TextReply(200, good)}, 2, LauncherInfoOutcome::Loaded, 1},
        {"unparsable 200, then a good answer",
         {TextReply(200, "<html>"), TextReply(200, good)},
         2,
         LauncherInfoOutcome::Loaded,
         0},
        {"error code, then a good answer",
         {TextReply(200, R"({"code":7,"message":"no"})"), TextReply(200, good)},
         2,
         LauncherInfoOutcome::Loaded,
         0},
        {"first answer good", {TextReply(200, good)}, 1, LauncherInfoOutcome::Loaded, 0},
        {"every host fails",
         {TextReply(503, "busy"), TextReply(200, R"({"code":0,"data":null})"), TextReply(404, "")},
         3,
         LauncherInfoOutcome::NoAnswer,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.server.ClearRequests();
        record = CSinkRecord();
        loaded = 0;
        Answers(c.replies);
        LauncherInfoResult result = Run();
        EXPECT_EQ(c.outcome, result.outcome);
        EXPECT_EQ(c.attempts, result.attempts);
        EXPECT_EQ(static_cast<size_t>(c.attempts), services.server.Requests(kPath).size());
        // In the last case 503 and 404 each post the failure event, but the 200 with null data
        // does not, so two events are expected.
        std::vector<std::string> failures(static_cast<size_t>(c.failureEvents),
                                          std::string("event ") + kFailedEvent + " launcher_mainInterface");
        std::vector<std::string> lines(record.lines.begin(),
                                       record.lines.begin() + std::min<size_t>(failures.size(), record.lines.size()));
        EXPECT_EQ(failures, lines);
        // Failure events carry empty parameters.
        for (size_t i = 0; i < failures.size() && i < record.params.size(); ++i) EXPECT_EQ("", record.params[i]);
        if (c.outcome == LauncherInfoOutcome::Loaded) {
            // A parsed answer raises the counter to 1 and reaches the holders.
            EXPECT_EQ(1, loaded.load());
            EXPECT_EQ("https://news/more", annInfo.m_moreNews.href);
        } else {
            // Nothing is shown or posted, and the next check asks again.
            EXPECT_EQ(failures, record.lines);
            EXPECT_EQ(0, loaded.load());
        }
    }
}

TEST_F(LauncherInfoTest, SecondRunOfTheProcessMakesNoRequest)
{
    Answers({TextReply(200, Ok(R"({"more_news":{"href":"h","id":"1"}})"))});
    ASSERT_EQ(LauncherInfoOutcome::Loaded, Run().outcome);
    ASSERT_EQ(1u, services.server.Requests(kPath).size());
    record = CSinkRecord();
    // The counter is still 1 from the first run, so the second returns AlreadyLoaded with no
    // request and no sink call.
    EXPECT_EQ(LauncherInfoOutcome::AlreadyLoaded, Run().outcome);
    EXPECT_EQ(1u, services.server.Requests(kPath).size());
    EXPECT_TRUE(record.lines.empty());
}

TEST_F(LauncherInfoTest, NoHostsOrGoneWindowOrStopPostNothing)
{
    request.hosts.clear();
    EXPECT_EQ(LauncherInfoOutcome::NoAnswer, Run().outcome);
    // With no hosts nothing is attempted. The counter stays 0, so both runs end the same way.
    EXPECT_EQ(0, Run().attempts);

    request.hosts = {Utf8ToWString(lifecycletest::kServiceHost), Utf8ToWString(lifecycletest::kServiceHost)};
    Answers({TextReply(200, Ok(R"({"more_news":{"href":"h","id":"1"}})"))});
    request.windowAlive = [] { return false; };
    LauncherInfoResult gone = Run();
    EXPECT_EQ(LauncherInfoOutcome::WindowGone, gone.outcome);
    // The window is checked after the request, so one attempt is counted before the run gives up.
    EXPECT_EQ(1, gone.attempts);

    std::atomic<bool> stop{true};
    request.windowAlive = nullptr;
    request.stop = &stop;
    // A stop flag set in advance also ends the run as WindowGone, with no new request: the count
    // stays at the earlier 1.
    EXPECT_EQ(LauncherInfoOutcome::WindowGone, Run().outcome);
    EXPECT_EQ(1u, services.server.Requests(kPath).size());
    EXPECT_TRUE(record.lines.empty());
    EXPECT_EQ(0, loaded.load());
}

// A whole answer: the records reach the holders with their local paths, the pictures
// are fetched as the caches say, and the window hears of it in its order, once.
TEST_F(LauncherInfoTest, AnswerFillsTheHoldersAndPostsInOrder)
{
    services.server.ServeContent("/b/one.png", "banner one");
    services.server.ServeContent("/b/two.png", "banner two");
    // three.png is missing on the server (404); four.png is already cached and right.
    box.WriteFile(std::wstring(kBanners) + L"four.png", "banner four");
    services.server.ServeContent("/t/icon.png", "icon");
    services.server.ServeContent("/t/hover.png", "hover");
    services.server.ServeContent("/t/qr.png", "qr");
    std::string banners;
    // Four banners point at the file server, and only "four" carries an MD5, one matching its
    // cached copy. Banner five has no picture address, and banner six is the sixth of six.
    for (const char* name : {"one", "two", "three", "four"}) {
        banners += std::string(R"({"banner_id":"id-)") + name + R"(","img_url":")" + Files("/b/") + name +
                   R"(.png","href":"https://go/)" + name + R"(","md5":")" +
                   (std::string(name) == "four" ? OwnMd5Hex("banner four") : "") + R"("},)";
    }
    banners += R"({"banner_id":"id-five","img_url":"","href":"https://go/five"},)";
    banners += R"({"banner_id":"id-six","img_url":")" + Files("/b/six.png") + R"("})";
    const std::string answer = Ok(
        R"({"banners":[)" + banners +
        R"(],)"
        R"("news":[{"title":"News","title_id":"t1","details":[{"new_id":"n1","text":"Patch","href":"https://n/1","date":"12/16"}]},)"
        R"({"title":"Events","title_id":"t2"}],)"
        R"("more_news":{"href":"https://news/more","id":"more-1"},)"
        R"("download_app":{"enable":true,"href":"https://m/app","id":"app-1"},)"
        R"("tool_bars":[{"toolbar_id":"tb1","icon":")" +
        Files("/t/icon.png") + R"(","icon_hover":")" + Files("/t/hover.png") +
        R"(","tips":"Home","href":"https://home","menus":[)"
        R"({"type":"MENU_TEXT","menu_id":"mt","text":"Forum","url":"https://forum"},)"
        R"({"type":"MENU_IMG","menu_id":"mi","text":"QR","url":")" +
        Files("/t/qr.png") +
        R"("}]},)"
        R"({"toolbar_id":"tb2","icon":"","icon_hover":")" +
        Files("/t/..") +
        R"("}],)"
        R"("webPay":{"href":"https://pay","imgUrl":"https://img/pay.png","md5":"AB","id":"pay-1"}})");
    Answers({TextReply(200, answer)});

    LauncherInfoResult result = Run();
    ASSERT_EQ(LauncherInfoOutcome::Loaded, result.outcome);
    EXPECT_EQ(Utf8ToWString(lifecycletest::kServiceHost), result.host);

    // The order is webpay, pay picture, guide, then the three posts. The pay picture line appears
    // here because the answer has a webPay picture. The holder tests without webPay get no such
    // line, yet still get "webpay".
    const std::vector<std::string> expected = {"webpay",
                                               "pay picture",
                                               "guide",
                                               Post(WM_ANNOUNCEMENT_READY),
                                               Post(WM_MOBILE_GUIDE_READY),
                                               Post(WM_UPDATE_TOOLBAR)};
    EXPECT_EQ(expected, record.lines);
    EXPECT_EQ("https://pay", record.webPay.href);
    EXPECT_EQ("pay-1", record.webPay.id);
    EXPECT_TRUE(record.guide.enable);
    EXPECT_EQ("https://m/app", record.guide.href);
    EXPECT_EQ("app-1", record.guide.id);

    // The first five banners; the one without a picture gets no path.
    ASSERT_EQ(5u, annInfo.m_banners.size());
    const char* ids[] = {"id-one", "id-two", "id-three", "id-four", "id-five"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(ids[i], annInfo.m_banners[i].banner_id);
    EXPECT_EQ(WStringToUtf8(kBanners) + "one.png", annInfo.m_banners[0].local_path);
    // The missing picture keeps its local path even though no file was written.
    EXPECT_EQ(WStringToUtf8(kBanners) + "three.png", annInfo.m_banners[2].local_path);
    EXPECT_EQ("", annInfo.m_banners[4].local_path);
    EXPECT_EQ("https://go/two", annInfo.m_banners[1].href);
    EXPECT_EQ("banner one", box.ReadFile(std::wstring(kBanners) + L"one.png"));
    EXPECT_EQ("banner two", box.ReadFile(std::wstring(kBanners) + L"two.png"));
    EXPECT_FALSE(box.Exists(std::wstring(kBanners) + L"three.png"));
    // A picture that transfers is requested once. The 404 picture is requested twice, and the
    // cached picture with a matching MD5 is not requested at all.
    EXPECT_EQ(1u, Gets("/b/one.png"));
    EXPECT_EQ(2u, Gets("/b/three.png"));
    EXPECT_EQ(0u, Gets("/b/four.png"));
    EXPECT_EQ(0u, Gets("/b/six.png"));

    ASSERT_EQ(2u, annInfo.m_newsTabs.size());
    ASSERT_EQ(1u, annInfo.m_newsTabs[0].details.size());
    EXPECT_EQ("Patch", annInfo.m_newsTabs[0].details[0].text);
    // A tab without details keeps an empty list.
    EXPECT_TRUE(annInfo.m_newsTabs[1].details.empty());
    EXPECT_EQ("https://news/more", annInfo.m_moreNews.href);
    EXPECT_EQ("more-1", annInfo.m_moreNews.id);
    EXPECT_EQ(request.startTimeMs, annInfo.m_startTimeMs);

    ASSERT_EQ(2u, toolbar.m_items.size());
    const ToolbarItemInfo& first = toolbar.m_items[0];
    EXPECT_EQ(WStringToUtf8(kToolbars) + "icon.png", first.icon_local_path);
    EXPECT_EQ(WStringToUtf8(kToolbars) + "hover.png", first.icon_hover_local_path);
    ASSERT_EQ(2u, first.menus.size());
    EXPECT_EQ("", first.menus[0].local_path); // a text entry has no picture
    EXPECT_EQ(WStringToUtf8(kToolbars) + "qr.png", first.menus[1].local_path);
    // Toolbar icons and image menus are written into the toolbar folder.
    EXPECT_EQ("qr", box.ReadFile(std::wstring(kToolbars) + L"qr.png"));
    EXPECT_EQ("hover", box.ReadFile(std::wstring(kToolbars) + L"hover.png"));
    // An empty icon and an address without a plain file name get no path and no transfer.
    EXPECT_EQ("", toolbar.m_items[1].icon_local_path);
    EXPECT_EQ("", toolbar.m_items[1].icon_hover_local_path);
    EXPECT_EQ(0u, Gets("/t/.."));
    EXPECT_EQ(request.startTimeMs, toolbar.m_startTimeMs);
}

// The holders get exactly what the answer holds, whatever it leaves out.
TEST_F(LauncherInfoTest, HoldersTakeExactlyWhatTheAnswerHolds)
{
    struct Case {
        const char* what;
        std::string data;
        size_t banners, tabs, toolbars;
        const char* moreHref;
        bool guideEnabled;
        const char* firstBannerId;
    } cases[] = {
        {"members missing inside the records",
         R"({"banners":[{}],"news":[{}],"tool_bars":[{"menus":[{}]}],"more_news":{},"download_app":{}})", 1, 1, 1, "",
         false, ""},
        {"empty lists", R"({"banners":[],"news":[],"tool_bars":[],"more_news":{"href":"m"}})", 0, 0, 0, "m", false,
         nullptr},
        {"numbers and booleans for texts",
         R"({"banners":[{"banner_id":12,"href":true}],"download_app":{"enable":1,"id":5},"more_news":{"href":3}})", 1,
         0, 0, "3", true, "12"},
        {"nine toolbar entries",
         R"({"tool_bars":[{"toolbar_id":"1"},{"toolbar_id":"2"},{"toolbar_id":"3"},{"toolbar_id":"4"},)"
         R"({"toolbar_id":"5"},{"toolbar_id":"6"},{"toolbar_id":"7"},{"toolbar_id":"8"},{"toolbar_id":"9"}]})",
         0, 0, 8, "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The holders were filled by an earlier answer; a new one replaces everything.
        annInfo.SetBanners({BannerInfo{"old", "", "", "", ""}});
        annInfo.SetNewsTabs({NewsTabInfo{"old", "", {}}});
        toolbar.SetToolbarItems({ToolbarItemInfo()});
        loaded = 0;
        record = CSinkRecord();
        Answers({TextReply(200, Ok(c.data))});
        ASSERT_EQ(LauncherInfoOutcome::Loaded, Run().outcome);
        EXPECT_EQ(c.banners, annInfo.m_banners.size());
        EXPECT_EQ(c.tabs, annInfo.m_newsTabs.size());
        EXPECT_EQ(c.toolbars, toolbar.m_items.size());
        EXPECT_EQ(c.moreHref, annInfo.m_moreNews.href);
        EXPECT_EQ(c.guideEnabled, record.guide.enable);
        if (c.firstBannerId && !annInfo.m_banners.empty()) {
            EXPECT_EQ(c.firstBannerId, annInfo.m_banners[0].banner_id);
        }
        for (const BannerInfo& b : annInfo.m_banners) EXPECT_EQ("", b.local_path);
        // Every toolbar entry is shown with menu_flag 1. A menu whose type is missing or unknown
        // becomes kOther.
        for (const ToolbarItemInfo& t : toolbar.m_items) {
            EXPECT_TRUE(t.shown);
            EXPECT_EQ(1, t.menu_flag);
            EXPECT_EQ("", t.icon_local_path);
            for (const ToolbarMenuInfo& m : t.menus) {
                EXPECT_EQ(ToolbarMenuInfo::kOther, m.type);
                EXPECT_EQ("", m.local_path);
            }
        }
        // Without webPay or background data the sink still receives webpay and guide, and there is
        // no pay picture line.
        const std::vector<std::string> expected = {"webpay", "guide", Post(WM_ANNOUNCEMENT_READY),
                                                   Post(WM_MOBILE_GUIDE_READY), Post(WM_UPDATE_TOOLBAR)};
        EXPECT_EQ(expected, record.lines);
    }
    // No answer here names a picture, so every request went to the info route.
    EXPECT_TRUE(services.server.Requests().size() == services.server.Requests(kPath).size()); // no picture asked
}

// Members of the wrong kind make the answer unreadable: the next host is asked, and the
// holders keep what they had.
TEST_F(LauncherInfoTest, AnswerOfTheWrongShapeIsNotTaken)
{
    // Each entry gives an object or array where a text is read. Unlike numbers and booleans, these
    // make the answer unreadable.
    const char* wrong[] = {
        R"({"banners":[{"img_url":{"a":1}}]})",
        R"({"news":[{"title":["x"]}]})",
        R"({"tool_bars":[{"menus":[{"type":{}}]}]})",
        R"({"more_news":{"href":[1]}})",
    };
    for (const char* data : wrong) {
        SCOPED_TRACE(data);
        services.server.ClearRequests();
        record = CSinkRecord();
        annInfo.SetMoreNews(AnnLinkInfo{"kept", "k"});
        // All three hosts give the same bad answer with status 200. Three requests are made, but
        // no failure event is posted, and the earlier more-news link stays.
        Answers({TextReply(200, Ok(data)), TextReply(200, Ok(data)), TextReply(200, Ok(data))});
        EXPECT_EQ(LauncherInfoOutcome::NoAnswer, Run().outcome);
        EXPECT_EQ(3u, services.server.Requests(kPath).size());
        EXPECT_TRUE(record.lines.empty());
        EXPECT_EQ("kept", annInfo.m_moreNews.href);
        EXPECT_EQ(0, loaded.load());
    }
}

// Whether the answer's background is fetched, by the background in use.
TEST_F(LauncherInfoTest, BackgroundIsFetchedOnlyWhenMissingChangedOrUnreadable)
{
    const std::wstring folder = L"C:\\Docs\\QARTEX\\";
    const std::string inUse = "background in use";
    // The file's own md5 in upper case matches too.
    std::string upper = OwnMd5Hex(inUse);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    enum class Local { None, Same, SameLocked, OtherName };
    struct Case {
        const char* what;
        const char* url;
        Local local;
        std::string md5;
        bool fetched;
        bool inUseLeft;
    } cases[] = {
        {"nothing in use", "https://cdn/bg/bg1.jpg", Local::None, "", true, false},
        {"same name, md5 equal", "https://cdn/bg/bg1.jpg", Local::Same, OwnMd5Hex(inUse), false, true},
        {"same name, md5 equal in upper case", "https://cdn/bg/bg1.jpg", Local::Same, upper, false, true},
        {"same name, md5 differs", "https://cdn/bg/bg1.jpg", Local::Same, OwnMd5Hex("new"), true, true},
        {"same name, no md5", "https://cdn/bg/bg1.jpg", Local::Same, "", false, true},
        {"same name, unreadable", "https://cdn/bg/bg1.jpg", Local::SameLocked, "", true, false},
        {"another name", "//cdn/bg/bg2.jpg", Local::OtherName, OwnMd5Hex(inUse), true, true},
        {"no plain file name", "https://cdn/bg/..", Local::None, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = folder + L"bg1.jpg";
        // Each case starts with no file in use, since earlier cases may have left one.
        if (box.Exists(path)) DeleteFileW(path.c_str());
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.local != Local::None) box.WriteFile(path, inUse);
        // The share mode leaves out read sharing, so the file cannot be opened to hash it. It
        // still allows deletion, and the case expects the file gone once the handle is closed.
        if (c.local == Local::SameLocked)
            lock = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        request.backgroundPath = c.local == Local::None ? L"" : path;
        loaded = 0;
        record = CSinkRecord();
        Answers({TextReply(
            200, Ok(std::string(R"({"launcher_background":{"url":")") + c.url + R"(","md5":")" + c.md5 + R"("}})"))});
        ASSERT_EQ(LauncherInfoOutcome::Loaded, Run().outcome);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        // A fetch adds the background line and the update_bgimage event between webpay and guide.
        std::vector<std::string> expected = {"webpay"};
        if (c.fetched) {
            expected.push_back(std::string("background ") + c.url);
            expected.push_back(std::string("event ") + kBgEvent + " launcher_mainInterface");
        }
        expected.push_back("guide");
        expected.push_back(Post(WM_ANNOUNCEMENT_READY));
        expected.push_back(Post(WM_MOBILE_GUIDE_READY));
        expected.push_back(Post(WM_UPDATE_TOOLBAR));
        EXPECT_EQ(expected, record.lines);
        if (c.fetched) {
            ASSERT_EQ(1u, record.params.size());
            // The event parameter holds the address exactly as the answer gave it, without any
            // scheme added.
            EXPECT_EQ(c.url, ParseJson(record.params[0])["backimg_url"].asString());
        }
        EXPECT_EQ(c.inUseLeft, box.Exists(path));
    }
}

class BackgroundDownloadTest : public ::testing::Test {
protected:
    size_t Gets(const std::string& path) const { return lifecycletest::GetCount(services.server, path); }
    CSandbox box;
    lifecycletest::CServiceServer services;
    const std::wstring folder = L"C:\\Docs\\QARTEX\\";
};

TEST_F(BackgroundDownloadTest, NewPictureReplacesTheOldOne)
{
    services.server.ServeContent("/bg/new.jpg", "new background");
    const std::wstring old = folder + L"old.jpg";
    box.WriteFile(old, "old background");
    struct Case {
        const char* what;
        std::string url;
    } cases[] = {
        {"https address", Files("/bg/new.jpg")},
        // Without a scheme the picture still comes over https (the test server speaks only TLS).
        {"address beginning with //", std::string("//") + lifecycletest::kFilesHost + "/bg/new.jpg"},
    };
    // The server is not cleared between cases, so the expected request count grows by one per
    // case.
    size_t gets = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.WriteFile(old, "old background");
        if (box.Exists(folder + L"new.jpg")) DeleteFileW((folder + L"new.jpg").c_str());
        // The request is the address, the folder and the picture in use. A picture that transfers
        // is written under its own file name, the old one is removed, and transfer is 0.
        BackgroundResult result = RunBackgroundDownload(BackgroundRequest{c.url, folder, old});
        EXPECT_TRUE(result.replaced);
        EXPECT_EQ(0, result.transfer);
        EXPECT_EQ(folder + L"new.jpg", result.newPath);
        EXPECT_EQ("new background", box.ReadFile(folder + L"new.jpg"));
        EXPECT_FALSE(box.Exists(old));
        EXPECT_EQ(++gets, Gets("/bg/new.jpg"));
    }
    // Only a scheme-relative address gets "https:" in front. An http address is left as it is.
    EXPECT_EQ("https:" + std::string("//h/x.jpg"), BackgroundDownloadUrl("//h/x.jpg"));
    EXPECT_EQ("http://h/x.jpg", BackgroundDownloadUrl("http://h/x.jpg"));
}

// The picture changed under the file name of the one in use: the new one is fetched
// beside it and takes its place.
TEST_F(BackgroundDownloadTest, SameNameIsFetchedAgainAndReplaced)
{
    services.server.ServeContent("/bg/bg.jpg", "changed background");
    const std::wstring path = folder + L"bg.jpg";
    box.WriteFile(path, "old background");
    // The new picture is downloaded to a ".part" file beside the old one with the same name and
    // then takes its place, so no ".part" file is left.
    BackgroundResult result = RunBackgroundDownload(BackgroundRequest{Files("/bg/bg.jpg"), folder, path});
    EXPECT_TRUE(result.replaced);
    EXPECT_EQ(path, result.newPath);
    EXPECT_EQ("changed background", box.ReadFile(path));
    EXPECT_FALSE(box.Exists(path + L".part"));
    EXPECT_EQ(1u, Gets("/bg/bg.jpg"));
}

TEST_F(BackgroundDownloadTest, FailedOrRefusedDownloadKeepsTheOldPicture)
{
    services.server.Route("/bg/broken.jpg", [](const TestHttpRequest&) { return TextReply(500, "broken"); });
    // The reply promises 16 bytes but is cut after 4, so the transfer ends short of its length.
    TestHttpReply cut = TextReply(200, "0123456789abcdef");
    cut.cutAfter = 4;
    services.server.Script("/bg/bg.jpg", {cut});
    const std::wstring old = folder + L"bg.jpg";
    struct Case {
        const char* what;
        std::string url;
        size_t gets;
        const char* path;
    } cases[] = {
        {"server error", Files("/bg/broken.jpg"), 1, "/bg/broken.jpg"},
        {"same name, transfer cut off", Files("/bg/bg.jpg"), 1, "/bg/bg.jpg"},
        {"no plain file name", Files("/bg/.."), 0, "/bg/.."},
        {"device name", Files("/bg/aux.jpg"), 0, "/bg/aux.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box.WriteFile(old, "old background");
        BackgroundResult result = RunBackgroundDownload(BackgroundRequest{c.url, folder, old});
        EXPECT_FALSE(result.replaced);
        EXPECT_EQ("old background", box.ReadFile(old));
        EXPECT_FALSE(box.Exists(folder + L"broken.jpg"));
        EXPECT_FALSE(box.Exists(folder + L"broken.jpg.part"));
        EXPECT_FALSE(box.Exists(old + L".part"));
        EXPECT_EQ(c.gets, Gets(c.path));
    }
}
