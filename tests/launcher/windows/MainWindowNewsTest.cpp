#include "MainWindowProbe.h"

#include <https/CTestHttpServer.h>

#include "CToolbarMgr.h"
#include "CAnnInfoMgr.h"
#include "LifecycleMessages.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>
#include <memory>

using testsupport::CTestHttpServer;
using testsupport::TextReply;

namespace {

const char kHost[] = "svc.news.test";
const char kInfoPath[] = "/sdk/pc/launcher/info";

std::string Url(const std::string& path)
{
    return std::string("https://") + kHost + path;
}

// The launcher-information answer of the tests: two banners, a news tab, the mobile
// guide, one toolbar entry and a background, every picture on the test server.
std::string Answer(const std::string& backgroundUrl)
{
    return R"({"code":0,"message":"ok","data":{"banners":[)"
           R"({"banner_id":"b1","img_url":")" +
           Url("/img/b1.png") +
           R"(","href":"https://go/1"},)"
           R"({"banner_id":"b2","img_url":")" +
           Url("/img/b2.png") +
           R"(","href":"https://go/2"}],)"
           R"("news":[{"title":"News","title_id":"t1","details":[{"new_id":"n1","text":"Patch notes","href":"https://n/1"}]}],)"
           R"("more_news":{"href":"https://news","id":"more"},)"
           R"("download_app":{"enable":true,"href":"https://m/app","id":"app-1"},)"
           R"("tool_bars":[{"toolbar_id":"tb1","icon":")" +
           Url("/img/icon.png") + R"(","icon_hover":")" + Url("/img/hover.png") +
           R"("}],)"
           R"("launcher_background":{"url":")" +
           backgroundUrl + R"("}}})";
}

// The main window with the launcher information served by a loopback HTTPS server for
// the service host, and the background setting put back afterwards.
class MainWindowNewsTest : public CMainWindowStateTest {
protected:
    void SetUp() override
    {
        CMainWindowStateTest::SetUp();
        m_server = std::make_unique<CTestHttpServer>(
            CTestHttpServer::Options{true, CTestHttpServer::Certificate::Trusted, {kHost}});
        m_server->Start();
        m_savedTransport = GetCurlTransportSettings();
        CurlTransportSettings transport = m_savedTransport;
        transport.caFile = CTestHttpServer::CaFile();
        transport.connectTo.push_back(m_server->ConnectTo(kHost));
        SetCurlTransportSettings(transport);
        for (const char* name : {"/img/b1.png", "/img/b2.png", "/img/icon.png", "/img/hover.png", "/img/bg-new.png"})
            m_server->ServeContent(name, std::string("picture ") + name);
        m_savedBackground = CGameCilentRuntime::GetInstance()->m_bgImagePath;
        m_documents = GetDocumentsSubDir(L"\\QARTEX\\");
    }

    void TearDown() override
    {
        CGameCilentRuntime::GetInstance()->m_bgImagePath = m_savedBackground;
        CMainWindowStateTest::TearDown();
        SetCurlTransportSettings(m_savedTransport);
        m_server->Stop();
    }

    HWND OpenWithService()
    {
        HWND main = Open();
        Window()->m_apiHosts.assign(3, Utf8ToWString(kHost));
        return main;
    }

    size_t InfoRequests() const { return m_server->Requests(kInfoPath).size(); }

    // The three messages of the launcher information, in the order the window got them.
    static std::vector<UINT> NewsMessages(const CCustomMessageLog& log)
    {
        std::vector<UINT> picked;
        for (UINT m : log.Messages())
            if (m == WM_ANNOUNCEMENT_READY || m == WM_MOBILE_GUIDE_READY || m == WM_UPDATE_TOOLBAR) picked.push_back(m);
        return picked;
    }

    std::unique_ptr<CTestHttpServer> m_server;
    CurlTransportSettings m_savedTransport;
    std::wstring m_savedBackground;
    std::wstring m_documents;
};

} // namespace

TEST_F(MainWindowNewsTest, AnswerReachesTheWindowOnceInItsOrder)
{
    m_server->Script(kInfoPath, {TextReply(500, "busy"), TextReply(200, Answer(Url("/img/bg-new.png")))});
    HWND main = OpenWithService();
    CGameLauncherWnd* w = Window();
    CCustomMessageLog log(w->GetPaintManager());
    w->StartNewsWorker();
    ASSERT_TRUE(FinishWorkers(*m_driver));
    m_driver->Advance(10); // the background's one-shot timer
    m_driver->PumpUntilIdle();

    EXPECT_EQ(2u, InfoRequests());
    const std::vector<UINT> expected = {WM_ANNOUNCEMENT_READY, WM_MOBILE_GUIDE_READY, WM_UPDATE_TOOLBAR};
    EXPECT_EQ(expected, NewsMessages(log));
    EXPECT_EQ(1, w->m_newsLoaded.load());
    EXPECT_TRUE(w->m_mobileGuide.enable);
    EXPECT_EQ("https://m/app", w->m_mobileGuide.href);
    // The offered guide is reported, and its entry stays hidden.
    EXPECT_FALSE(w->m_mobileTips->IsVisible());

    const std::wstring bannerFolder = GetModuleDir() + L"img\\banner\\";
    ASSERT_EQ(2u, CAnnInfoMgr::GetInstance()->m_banners.size());
    EXPECT_EQ(WStringToUtf8(bannerFolder + L"b2.png"), CAnnInfoMgr::GetInstance()->m_banners[1].local_path);
    EXPECT_EQ("picture /img/b2.png", m_box.ReadFile(bannerFolder + L"b2.png"));
    EXPECT_EQ(w->m_startTimeMs, CAnnInfoMgr::GetInstance()->m_startTimeMs);
    ASSERT_EQ(1u, CToolbarMgr::GetInstance()->m_items.size());
    EXPECT_EQ(WStringToUtf8(GetModuleDir() + L"img\\toolbars\\hover.png"),
              CToolbarMgr::GetInstance()->m_items[0].icon_hover_local_path);

    // The background came into the Documents folder, is in use and in the saved settings.
    const std::wstring background = m_documents + L"bg-new.png";
    EXPECT_EQ("picture /img/bg-new.png", m_box.ReadFile(background));
    EXPECT_EQ(background, CGameCilentRuntime::GetInstance()->m_bgImagePath);
    EXPECT_EQ(L"file='" + background + L"'", std::wstring(w->m_root->GetAttribute(L"bkimage").c_str()));
    EXPECT_NE(std::string::npos, m_box.ReadFile(m_documents + L"default.conf").find(WStringToUtf8(background)));
    const std::vector<std::string> ids = {"launcher_mainInterface.game_process_req_news_failed.api",
                                          "launcher_mainInterface.get_main_asset.update_bgimage"};
    EXPECT_EQ(ids, OnlyIds(PostedEventIds(m_folder->Log()), ids));

    // A later check of the same run asks nothing and tells the window nothing again.
    w->StartNewsWorker();
    EXPECT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(2u, InfoRequests());
    EXPECT_EQ(expected, NewsMessages(log));
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(MainWindowNewsTest, FailedRequestLeavesTheWindowAsItWasAndAsksAgainNextTime)
{
    m_server->Script(kInfoPath, {TextReply(502, "busy"), TextReply(200, "not json"), TextReply(404, "")});
    OpenWithService();
    CGameLauncherWnd* w = Window();
    const bool guideShown = w->m_mobileTips->IsVisible();
    CCustomMessageLog log(w->GetPaintManager());
    w->StartNewsWorker();
    ASSERT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(3u, InfoRequests());
    EXPECT_TRUE(NewsMessages(log).empty());
    EXPECT_EQ(0, w->m_newsLoaded.load());
    EXPECT_EQ(guideShown, w->m_mobileTips->IsVisible());

    m_server->Script(kInfoPath, {TextReply(200, Answer(Url("/img/bg-new.png")))});
    w->StartNewsWorker();
    ASSERT_TRUE(FinishWorkers(*m_driver));
    EXPECT_EQ(4u, InfoRequests());
    EXPECT_EQ(3u, NewsMessages(log).size());
}

// The background named by its file name only when it changed: the same name with a
// new picture is fetched and replaces the one in use; "//" addresses come over https.
TEST_F(MainWindowNewsTest, BackgroundOfTheSameNameIsReplacedWhenItChanged)
{
    const std::wstring background = m_documents + L"bg-new.png";
    m_box.WriteFile(background, "the old picture under the same name");
    CGameCilentRuntime::GetInstance()->m_bgImagePath = background;
    const std::string answer =
        Answer(std::string("//") + kHost + "/img/bg-new.png"); // no md5: the name alone decides...
    // ...so the answer gives one that differs from the file's.
    std::string withMd5 = answer;
    withMd5.insert(withMd5.rfind("\"}}}") + 1, R"(,"md5":"00000000000000000000000000000000")");
    m_server->Script(kInfoPath, {TextReply(200, withMd5)});
    OpenWithService();
    CGameLauncherWnd* w = Window();
    w->StartNewsWorker();
    ASSERT_TRUE(FinishWorkers(*m_driver));
    m_driver->Advance(10);
    m_driver->PumpUntilIdle();
    EXPECT_EQ(1u, m_server->Requests("/img/bg-new.png").size());
    EXPECT_EQ("picture /img/bg-new.png", m_box.ReadFile(background));
    EXPECT_FALSE(m_box.Exists(background + L".part"));
    EXPECT_EQ(background, CGameCilentRuntime::GetInstance()->m_bgImagePath);
    EXPECT_EQ(L"file='" + background + L"'", std::wstring(w->m_root->GetAttribute(L"bkimage").c_str()));
}
