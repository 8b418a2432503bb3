/*
 * Checks, once for each language in kLocalEntries, that no text in the announcement window or the
 * toolbar pop-ups is cut off. SetUp switches the runtime to the parameter's language and loads its
 * resources. Each test then builds entries, either the demo services' parsed answer or the
 * language's own strings, and passes them to CheckEveryText. CheckEveryText opens the window,
 * shows each news page in turn, hovers each toolbar button, and reports clipped texts from the
 * relevant paint manager. TearDown restores the saved language and clears the toolbar singleton's
 * items, so the next instance starts from the same shared state.
 */
#include "CAnnInfoMgr.h"
#include "CToolbarMgr.h"
#include "DemoLauncherInfo.h"
#include "LauncherResource.h"
#include "LifecycleMessages.h"
#include "StringUtil.h"
#include "models/ServiceReplyParser.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include "toolbar/CToolbarWnd.h"

#include <CTabLayoutUI.h>
#include <UiTextFit.h>

#include "AnnWndFixture.h"

using namespace DuiLib;

// The panels the services fill, in every language of the skin: the announcement panel's
// captions and lines and the toolbar's pop-up with its links, measured as the presenter
// draws them. The entries are the demo services' own answer, and in each language the
// words its publisher would use there.
namespace {

// One language's strings: each tab becomes a news tab whose first detail is line, each link
// becomes a text menu entry, and qrCaption labels a trailing picture entry.
struct CLocalEntries {
    const char* language;
    std::vector<std::string> tabs;
    std::string line;
    std::vector<std::string> links;
    std::string qrCaption;
};

const CLocalEntries kLocalEntries[] = {
    {"en",
     {"Announcements", "Events", "Updates"},
     "Server maintenance on Thursday from 02:00 to 06:00",
     {"Official forum", "Customer support"},
     "Scan to follow"},
    {"de",
     {"Ankündigungen", "Veranstaltungen"},
     "Serverwartung am Donnerstag von 02:00 bis 06:00",
     {"Offizielles Forum", "Kundendienst"},
     "Zum Folgen scannen"},
    {"es",
     {"Anuncios", "Eventos"},
     "Mantenimiento del servidor el jueves de 02:00 a 06:00",
     {"Foro oficial", "Atención al cliente"},
     "Escanea para seguir"},
    {"fr",
     {"Annonces", "Événements"},
     "Maintenance des serveurs jeudi de 02:00 à 06:00",
     {"Forum officiel", "Service client"},
     "Scanner pour suivre"},
    {"id",
     {"Pengumuman", "Acara"},
     "Pemeliharaan server hari Kamis pukul 02:00 - 06:00",
     {"Forum resmi", "Layanan pelanggan"},
     "Pindai untuk mengikuti"},
    {"pt",
     {"Anúncios", "Eventos"},
     "Manutenção dos servidores na quinta das 02:00 às 06:00",
     {"Fórum oficial", "Suporte ao cliente"},
     "Digitalize para seguir"},
    {"th",
     {"ประกาศ", "กิจกรรม"},
     "ปิดปรับปรุงเซิร์ฟเวอร์วันพฤหัสบดี 02:00 - 06:00",
     {"ฟอรัมทางการ", "ฝ่ายบริการลูกค้า"},
     "สแกนเพื่อติดตาม"},
    {"vi",
     {"Thông báo", "Sự kiện"},
     "Bảo trì máy chủ vào thứ Năm từ 02:00 đến 06:00",
     {"Diễn đàn chính thức", "Hỗ trợ khách hàng"},
     "Quét để theo dõi"},
    {"ko", {"공지사항", "이벤트"}, "목요일 02:00~06:00 서버 점검", {"공식 포럼", "고객 지원"}, "스캔하여 팔로우"},
    {"ja",
     {"お知らせ", "イベント"},
     "木曜日 02:00～06:00 サーバーメンテナンス",
     {"公式フォーラム", "カスタマーサポート"},
     "スキャンしてフォロー"},
    {"zh-Hans", {"公告", "活动"}, "周四 02:00-06:00 服务器维护", {"官方论坛", "客户支持"}, "扫码关注"},
    {"zh-Hant", {"公告", "活動"}, "週四 02:00-06:00 伺服器維護", {"官方論壇", "客戶支援"}, "掃碼關注"},
};

// gtest prints the parameter with this overload, so a failing instance is shown by its language
// code alone.
void PrintTo(const CLocalEntries& entries, std::ostream* out)
{
    *out << entries.language;
}

class AnnWndTextFit : public CAnnWndTest, public ::testing::WithParamInterface<CLocalEntries> {
protected:
    void SetUp() override
    {
        CAnnWndTest::SetUp();
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        // Saved here so TearDown can put the runtime's language back after this instance.
        m_language = runtime->m_language;
        runtime->m_language = Utf8ToWString(GetParam().language);
        ASSERT_TRUE(CResourceRegistry::GetInstance()->LoadLanguage(GetCurrLanguageValue()));
        // One sandbox picture serves every icon and menu picture, so only the text differs between
        // languages.
        m_picture = Banner("toolbar-picture", 0x8a6a2f).local_path;
    }
    void TearDown() override
    {
        CAnnWndTest::TearDown();
        // The toolbar manager is a singleton; clearing it keeps this instance's items out of the
        // next one.
        CToolbarMgr::GetInstance()->SetToolbarItems({});
        CGameCilentRuntime::GetInstance()->m_language = m_language;
        CResourceRegistry::GetInstance()->LoadLanguage(GetCurrLanguageValue());
    }

    // The entries the demo services answer with, their pictures in the sandbox.
    void DemoEntries(std::vector<BannerInfo>* banners, std::vector<NewsTabInfo>* tabs,
                     std::vector<ToolbarItemInfo>* toolbars)
    {
        // The answer is only built around this base; every picture it names is replaced below by a
        // sandbox file, so nothing is fetched.
        const std::string base = "https://127.0.0.1:1";
        AnnLinkInfo more;
        DownloadAppInfo app;
        WebPayInfo pay;
        std::string backgroundUrl, backgroundMd5, message;
        // ParseNewsConfig needs all these outputs; only banners, tabs and toolbars are used. A
        // failed parse returns from this helper only, and the calling test's emptiness checks then
        // stop it.
        ASSERT_TRUE(ParseNewsConfig(BuildLauncherInfoAnswer(base, DemoLauncherPictures(base)), banners, tabs, &more,
                                    &app, toolbars, &backgroundUrl, &pay, &backgroundMd5, &message));
        // Each parsed banner is swapped for a local one named by its index, for example "demo0",
        // "demo1".
        for (size_t i = 0; i < banners->size(); ++i) (*banners)[i] = Banner("demo" + std::to_string(i), 0x204060);
        for (ToolbarItemInfo& item : *toolbars) {
            item.icon_local_path = item.icon_hover_local_path = m_picture;
            for (ToolbarMenuInfo& menu : item.menus) menu.local_path = m_picture;
        }
    }
    // The language's own entries: its tabs with a line each, and one toolbar entry with its
    // links and a QR picture.
    void LocalEntries(std::vector<NewsTabInfo>* tabs, std::vector<ToolbarItemInfo>* toolbars) const
    {
        const CLocalEntries& local = GetParam();
        for (size_t i = 0; i < local.tabs.size(); ++i) {
            // Tab ids run "t0", "t1" in table order; the language's single line replaces the first
            // detail's text.
            NewsTabInfo tab = Tab(local.tabs[i], "t" + std::to_string(i), 2);
            tab.details[0].text = local.line;
            tabs->push_back(tab);
        }
        ToolbarItemInfo item;
        item.toolbar_id = "local";
        item.icon_local_path = item.icon_hover_local_path = m_picture;
        // The tip reuses the first link, so every table row needs at least one link; each row has
        // two.
        item.tips = local.links[0];
        item.href = "https://toolbar.example.test/local";
        for (size_t k = 0; k < local.links.size(); ++k) {
            ToolbarMenuInfo menu;
            menu.type = ToolbarMenuInfo::kText;
            menu.text = local.links[k];
            menu.url = "https://toolbar.example.test/local/" + std::to_string(k);
            menu.menu_id = "local-m" + std::to_string(k);
            item.menus.push_back(menu);
        }
        // The QR entry is appended after the text links, so it is always the pop-up's last item.
        ToolbarMenuInfo qr;
        qr.type = ToolbarMenuInfo::kOther;
        qr.text = local.qrCaption;
        qr.url = "https://img.example.test/qr.png";
        qr.local_path = m_picture;
        qr.menu_id = "local-qr";
        item.menus.push_back(qr);
        toolbars->push_back(item);
    }

    // Opens the main window with the entries and checks the window with each news tab on
    // show, then each toolbar pop-up; what is cut off fails, named by where.
    void CheckEveryText(const char* entries, const std::vector<BannerInfo>& banners,
                        const std::vector<NewsTabInfo>& tabs, const std::vector<ToolbarItemInfo>& toolbars)
    {
        CToolbarMgr::GetInstance()->SetToolbarItems(toolbars);
        CToolbarMgr::GetInstance()->SetStartTime(CurrentTimeMs() - 2000);
        OpenWith(banners, tabs);
        // Processed before the buttons are looked up below, so the toolbar reflects the items set
        // above.
        m_driver->PostAndPump(m_hwnd, WM_UPDATE_TOOLBAR);
        auto* pages = static_cast<CTabLayoutUI*>(Find(L"ann_text_switch"));
        ASSERT_NE(nullptr, pages);
        // One page per news tab; English, with three tabs, expects three pages.
        ASSERT_EQ(static_cast<int>(tabs.size()), pages->GetCount());
        for (int i = 0; i < pages->GetCount(); ++i) {
            pages->SelectItem(i);
            // Lets the newly selected page lay out and paint before its texts are measured.
            m_driver->PumpUntilIdle();
            Report(std::string(entries) + ", the panel with tab " + std::to_string(i),
                   FindClippedTexts(Window()->GetPaintManager()));
        }
        CToolbarWnd* toolbar = Window()->m_toolbarWnd;
        ASSERT_NE(nullptr, toolbar);
        for (size_t i = 0; i < toolbars.size(); ++i) {
            // Buttons are named by position, toolbarbtn_0 first, matching the order of toolbars.
            CControlUI* button = Find((L"toolbarbtn_" + std::to_wstring(i)).c_str());
            ASSERT_NE(nullptr, button) << "toolbar entry " << i;
            const POINT pt = Center(button);
            m_driver->MoveMouse(m_hwnd, pt.x, pt.y);
            // Hovering must have opened a visible pop-up; otherwise there is nothing to measure
            // for this entry.
            ASSERT_TRUE(toolbar->m_menu && ::IsWindowVisible(toolbar->m_menu->GetHWND())) << "toolbar entry " << i;
            Report(std::string(entries) + ", the pop-up of toolbar entry " + std::to_string(i),
                   FindClippedTexts(toolbar->m_menu->GetPaintManager()));
            // Moving the mouse off the button closes this pop-up before the next entry is hovered.
            m_driver->MoveMouse(m_hwnd, 5, 5);
        }
    }
    void Report(const std::string& where, const std::vector<TTextFitFault>& faults) const
    {
        // ADD_FAILURE rather than an assertion, so every clipped text in every place is listed and
        // the run goes on.
        for (const TTextFitFault& fault : faults)
            ADD_FAILURE() << "language " << GetParam().language << ", " << where << ": " << DescribeTextFitFault(fault);
    }

    std::wstring m_language;
    std::string m_picture;
};

TEST_P(AnnWndTextFit, TheDemoServicesEntriesFit)
{
    std::vector<BannerInfo> banners;
    std::vector<NewsTabInfo> tabs;
    std::vector<ToolbarItemInfo> toolbars;
    DemoEntries(&banners, &tabs, &toolbars);
    // Guards against an empty parse passing vacuously with nothing checked.
    ASSERT_FALSE(tabs.empty());
    ASSERT_FALSE(toolbars.empty());
    CheckEveryText("the demo's entries", banners, tabs, toolbars);
}

TEST_P(AnnWndTextFit, TheLanguagesOwnEntriesFit)
{
    std::vector<NewsTabInfo> tabs;
    std::vector<ToolbarItemInfo> toolbars;
    LocalEntries(&tabs, &toolbars);
    // No banners: only the language's tabs and its one toolbar entry are measured.
    CheckEveryText("the language's entries", {}, tabs, toolbars);
}

// Instance names come from the language code with '-' turned into '_', since test names allow only
// letters, digits and underscores; "zh-Hans" becomes zh_Hans.
INSTANTIATE_TEST_SUITE_P(Languages, AnnWndTextFit, ::testing::ValuesIn(kLocalEntries),
                         [](const ::testing::TestParamInfo<CLocalEntries>& info) {
                             std::string name = info.param.language;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

} // namespace
