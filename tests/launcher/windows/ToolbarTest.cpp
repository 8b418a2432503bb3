#include "CToolbarMgr.h"
#include "LifecycleMessages.h"
#include "StringUtil.h"
#include "announcement/AnnWndFixture.h"
#include "toolbar/CToolbarWnd.h"

#include <UiGolden.h>
#include <UiImageSpec.h>
#include <UiRender.h>
#include <cairo.h>
#include <json/json.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// The main window with its toolbar, fed through the toolbar data as the launcher-information
// worker feeds it; pictures are PNG files of the sandbox, the browser is the shell's recorder.
class ToolbarTest : public CAnnWndTest {
protected:
    void SetUp() override
    {
        CAnnWndTest::SetUp();
        m_picture = Banner("toolbar-picture", 0x8a6a2f).local_path;
    }
    void TearDown() override
    {
        CAnnWndTest::TearDown();
        CPaintManagerUI::SetDefaultDPIScale(100);
        CToolbarMgr::GetInstance()->SetToolbarItems({});
    }

    ToolbarItemInfo Item(const std::string& id, int links, bool qr) const
    {
        return ToolbarItem(id, links, qr, m_picture);
    }

    // Opens the main window and hands it the entries as WM_UPDATE_TOOLBAR does.
    void OpenToolbar(const std::vector<ToolbarItemInfo>& items, int scale = 100)
    {
        CToolbarMgr::GetInstance()->SetToolbarItems(items);
        CToolbarMgr::GetInstance()->SetStartTime(CurrentTimeMs() - 2000);
        // The windows are made at the scale, as on a screen of that DPI (until TearDown).
        CPaintManagerUI::SetDefaultDPIScale(scale);
        m_hwnd = Open();
        ASSERT_NE(nullptr, Toolbar());
        ASSERT_EQ(scale, Window()->GetPaintManager()->GetDPIScale());
        m_driver->PostAndPump(m_hwnd, WM_UPDATE_TOOLBAR);
    }
    CToolbarWnd* Toolbar() const { return Window()->m_toolbarWnd; }
    HWND Menu() const { return Toolbar()->m_menu ? Toolbar()->m_menu->GetHWND() : nullptr; }
    bool MenuShown() const { return Menu() != nullptr && ::IsWindow(Menu()) && ::IsWindowVisible(Menu()); }
    void Hover(const wchar_t* button)
    {
        const POINT pt = Center(Find(button));
        m_driver->MoveMouse(m_hwnd, pt.x, pt.y);
    }
    std::vector<std::wstring> ButtonNames() const
    {
        std::vector<std::wstring> names;
        CContainerUI* column = Toolbar()->m_toolbar;
        for (int i = 0; column != nullptr && i < column->GetCount(); ++i)
            names.push_back(column->GetItemAt(i)->GetName().c_str());
        return names;
    }
    std::vector<CAnnEvent> Events(const std::string& id, size_t count) const
    {
        std::vector<CAnnEvent> found;
        WaitUntil(
            [&] {
                found.clear();
                for (const CAnnEvent& e : AnnEvents(0))
                    if (e.id == id) found.push_back(e);
                return found.size() >= count;
            },
            20000);
        return found;
    }

    std::string m_picture;
};

} // namespace

TEST_F(ToolbarTest, ButtonsKeepTheirPlaceInTheListAndAnEmptyListHidesTheToolbar)
{
    std::vector<ToolbarItemInfo> items = {Item("a", 0, false), Item("b", 2, false), Item("c", 1, true)};
    items[0].icon_hover_local_path = "C:\\launcher\\img\\toolbars\\missing_hover.png";
    items[0].tips = "HINT"; // a language key
    items[1].icon_local_path = "C:\\launcher\\img\\toolbars\\missing.png";
    OpenToolbar(items);
    EXPECT_EQ((std::vector<std::wstring>{L"toolbarbtn_0", L"toolbarbtn_2"}), ButtonNames());
    EXPECT_TRUE(Toolbar()->IsVisible());
    EXPECT_TRUE(Toolbar()->m_toolbar->IsVisible());
    auto* first = static_cast<CButtonUI*>(Find(L"toolbarbtn_0"));
    auto* third = static_cast<CButtonUI*>(Find(L"toolbarbtn_2"));
    const std::wstring image = L"file='" + Utf8ToWString(m_picture) + L"'";
    EXPECT_EQ(image, std::wstring(first->GetNormalImage().c_str()));
    EXPECT_EQ(L"", std::wstring(first->GetHotImage().c_str()));
    EXPECT_EQ(image, std::wstring(third->GetHotImage().c_str()));
    EXPECT_EQ(image, std::wstring(third->GetPushedImage().c_str()));
    EXPECT_EQ(L"Notice", std::wstring(first->GetToolTip().c_str()));
    EXPECT_EQ(L"c tips", std::wstring(third->GetToolTip().c_str()));
    EXPECT_EQ(42, third->GetFixedWidth());
    EXPECT_EQ(42, third->GetFixedHeight());
    Json::Value link;
    Json::Reader().parse(WStringToUtf8(third->GetUserData().c_str()), link);
    EXPECT_EQ("https://toolbar.example.test/c", link["url"].asString());
    EXPECT_EQ("c", link["id"].asString());
    EXPECT_EQ(2, link["index"].asInt());
    EXPECT_TRUE(m_folder->LogHas("初始化toolbar文件不存在: C:\\launcher\\img\\toolbars\\missing.png"));
    EXPECT_TRUE(m_folder->LogHas("初始化toolbar个数: 2"));
    // Hovering the second button opens the third entry's menu: one link and one picture.
    Hover(L"toolbarbtn_2");
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(2, Toolbar()->m_menu->GetMenuUI()->GetCount());

    CToolbarMgr::GetInstance()->SetToolbarItems({});
    m_driver->PostAndPump(m_hwnd, WM_UPDATE_TOOLBAR);
    EXPECT_TRUE(ButtonNames().empty());
    EXPECT_FALSE(Toolbar()->IsVisible());
    EXPECT_EQ(nullptr, Toolbar()->m_hoverButton);
}

// The pop-up opens 169 pixels (scaled) left of its button's top-left corner, and moves up
// to end 75 pixels (scaled) above the window's bottom when it would reach below it.
TEST_F(ToolbarTest, MenuOpensLeftOfItsButtonAndFlipsNearTheBottomAtEachScale)
{
    struct Case {
        int scale;
        const wchar_t* button;
        bool flipped;
    } cases[] = {
        {100, L"toolbarbtn_0", false},
        {100, L"toolbarbtn_6", true},
        {150, L"toolbarbtn_0", false},
        {150, L"toolbarbtn_6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " " + Narrow(c.button));
        std::vector<ToolbarItemInfo> items;
        for (int i = 0; i < 7; ++i) items.push_back(Item("e" + std::to_string(i), 4, true));
        OpenToolbar(items, c.scale);
        Hover(c.button);
        ASSERT_TRUE(MenuShown());
        const RECT button = Find(c.button)->GetPos();
        POINT anchor{button.left - 169 * c.scale / 100, button.top};
        ::ClientToScreen(m_hwnd, &anchor);
        RECT main = {}, menu = {};
        ::GetWindowRect(m_hwnd, &main);
        ::GetWindowRect(Menu(), &menu);
        EXPECT_EQ(anchor.x, menu.left);
        // 152 and the list's inset, four links and a picture
        EXPECT_EQ(160 * c.scale / 100, menu.right - menu.left);
        EXPECT_EQ((4 + 4 * 40 + 176 + 4) * c.scale / 100, menu.bottom - menu.top);
        if (c.flipped) {
            EXPECT_GT(anchor.y + (menu.bottom - menu.top), main.bottom);
            EXPECT_EQ(main.bottom - 75 * c.scale / 100, menu.bottom);
        } else {
            EXPECT_EQ(anchor.y, menu.top);
        }
        Reset();
        CPaintManagerUI::SetDefaultDPIScale(100);
    }
}

TEST_F(ToolbarTest, MenuStaysOnTheWayToItAndGoesForAnotherButton)
{
    OpenToolbar({Item("a", 2, false), Item("b", 1, false)});
    Hover(L"toolbarbtn_0");
    ASSERT_TRUE(MenuShown());
    HWND first = Menu();
    const RECT a = Find(L"toolbarbtn_0")->GetPos();
    // Leftwards, into the gap towards the pop-up.
    m_driver->MoveMouse(m_hwnd, a.left - 10, (a.top + a.bottom) / 2);
    EXPECT_TRUE(MenuShown());
    EXPECT_EQ(Find(L"toolbarbtn_0"), Toolbar()->m_hoverButton);
    // Onto the other button: hidden, and the hidden menu closes itself as the focus leaves it.
    Hover(L"toolbarbtn_1");
    EXPECT_FALSE(MenuShown());
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_EQ(nullptr, Toolbar()->m_hoverButton);
    // With no pop-up window left, a later move opens the other's pop-up.
    Hover(L"toolbarbtn_1");
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(1, Toolbar()->m_menu->GetMenuUI()->GetCount());
    EXPECT_EQ(Find(L"toolbarbtn_1"), Toolbar()->m_hoverButton);
    // Far away from the toolbar: hidden.
    m_driver->MoveMouse(m_hwnd, 300, 300);
    EXPECT_FALSE(MenuShown());

    const std::vector<CAnnEvent> shows = Events("launcher_resourceNew.toolbar_menu.show", 2);
    ASSERT_EQ(2u, shows.size());
    EXPECT_EQ("launcher_resourceNew", shows[0].page);
    Json::Value expected(Json::objectValue);
    expected["id"] = "a";
    expected["rank"] = 1;
    expected["tool_name"] = "a tips";
    expected["jump_address"] = "https://toolbar.example.test/a";
    for (const CAnnEvent& e : shows) {
        if (e.params["id"].asString() != "a") continue;
        Json::Value params = e.params;
        EXPECT_GE(params["cost"].asInt64(), 2000);
        params.removeMember("cost");
        EXPECT_EQ(expected, params);
    }
}

// The menu's mouse-leave hides the pop-up only when the cursor is over no window of the launcher.
TEST_F(ToolbarTest, MouseLeavingTheMenuHidesItOnlyAwayFromTheMainWindow)
{
    OpenToolbar({Item("a", 1, false)});
    Hover(L"toolbarbtn_0");
    ASSERT_TRUE(MenuShown());
    RECT main = {};
    ::GetWindowRect(m_hwnd, &main);
    ::SetCursorPos(main.left + 200, main.top + 200);
    m_driver->PostAndPump(m_hwnd, UIMSG_MENU_MOUSELEAVE);
    EXPECT_TRUE(MenuShown());
    // A leave that comes while the cursor is on the pop-up itself.
    RECT menu = {};
    ::GetWindowRect(Menu(), &menu);
    ::SetCursorPos(menu.left + 10, menu.top + 10);
    m_driver->PostAndPump(m_hwnd, UIMSG_MENU_MOUSELEAVE);
    EXPECT_TRUE(MenuShown());
    ::SetCursorPos(main.right + 300, main.bottom + 300);
    m_driver->PostAndPump(m_hwnd, UIMSG_MENU_MOUSELEAVE);
    EXPECT_FALSE(MenuShown());
}

// Links open only web addresses; pictures cannot be clicked; each click is reported.
TEST_F(ToolbarTest, ClicksOpenWebAddressesOnlyAndReportThem)
{
    std::vector<ToolbarItemInfo> items = {Item("plain", 0, false), Item("menus", 1, true), Item("bad", 0, false)};
    items[1].menus[0].text = "A link text far too long to fit in the pop-up menu";
    ToolbarMenuInfo unsafe = items[1].menus[0];
    unsafe.text = "Run";
    unsafe.url = "file:///usr/bin/xterm";
    unsafe.menu_id = "menus-bad";
    items[1].menus.insert(items[1].menus.begin(), unsafe);
    items[2].href = "GAME_HOME_URL_VALUE";
    OpenToolbar(items);

    // An entry without menu entries opens no pop-up; its click opens its link.
    Hover(L"toolbarbtn_0");
    EXPECT_EQ(nullptr, Menu());
    ASSERT_TRUE(m_driver->Click(m_hwnd, L"toolbarbtn_0"));
    ASSERT_TRUE(m_driver->Click(m_hwnd, L"toolbarbtn_2"));
    EXPECT_EQ(std::vector<std::wstring>{L"https://toolbar.example.test/plain"}, m_opened);

    Hover(L"toolbarbtn_1");
    ASSERT_TRUE(MenuShown());
    CMenuUI* list = Toolbar()->m_menu->GetMenuUI();
    ASSERT_EQ(3, list->GetCount());
    // The picture: not clickable, its file drawn inside.
    CControlUI* qr = list->GetItemAt(2);
    EXPECT_FALSE(qr->IsEnabled());
    EXPECT_EQ(176, qr->GetFixedHeight());
    auto* picture = static_cast<CContainerUI*>(qr)->GetItemAt(0);
    EXPECT_EQ(L"file='" + Utf8ToWString(m_picture) + L"' dest='10,10,118,118'",
              std::wstring(picture->GetAttribute(L"bkimage").c_str()));
    EXPECT_EQ(L"Scan me", std::wstring(static_cast<CContainerUI*>(qr)->GetItemAt(1)->GetText().c_str()));
    // The links: the long text has its tooltip, the short one none.
    std::vector<CControlUI*> links;
    for (int k = 0; k < 2; ++k) {
        auto* column = static_cast<CContainerUI*>(static_cast<CContainerUI*>(list->GetItemAt(k))->GetItemAt(0));
        links.push_back(column->GetItemAt(0));
        EXPECT_EQ(L"tool_bar_menu", std::wstring(links.back()->GetName().c_str()));
    }
    EXPECT_EQ(L"", std::wstring(links[0]->GetToolTip().c_str()));
    EXPECT_EQ(L"A link text far too long to fit in the pop-up menu", std::wstring(links[1]->GetToolTip().c_str()));
    m_opened.clear();
    links[0]->Activate();
    m_driver->PumpUntilIdle();
    EXPECT_TRUE(m_opened.empty());
    // The click hid the pop-up, which then closed itself; the next hover makes a new one.
    EXPECT_FALSE(MenuShown());
    Hover(L"toolbarbtn_1");
    ASSERT_TRUE(MenuShown());
    list = Toolbar()->m_menu->GetMenuUI();
    auto* second = static_cast<CContainerUI*>(static_cast<CContainerUI*>(list->GetItemAt(1))->GetItemAt(0));
    second->GetItemAt(0)->Activate();
    m_driver->PumpUntilIdle();
    EXPECT_EQ(std::vector<std::wstring>{L"https://toolbar.example.test/menus/0"}, m_opened);
    EXPECT_FALSE(MenuShown());
    EXPECT_TRUE(Toolbar()->m_menu->IsClosing());

    const std::vector<CAnnEvent> icons = Events("launcher_resourceNew.toolbar_icon.click", 2);
    ASSERT_EQ(2u, icons.size());
    for (const CAnnEvent& e : icons) {
        const bool plain = e.params["id"].asString() == "plain";
        EXPECT_EQ(plain ? 1 : 3, e.params["rank"].asInt());
        EXPECT_EQ(plain ? "plain tips" : "bad tips", e.params["tool_name"].asString());
        EXPECT_EQ(plain ? "https://toolbar.example.test/plain" : "GAME_HOME_URL_VALUE",
                  e.params["jump_address"].asString());
    }
    const std::vector<CAnnEvent> menus = Events("launcher_resourceNew.toolbar_menu.click", 2);
    ASSERT_EQ(2u, menus.size());
    for (const CAnnEvent& e : menus) {
        const bool bad = e.params["id"].asString() == "menus-bad";
        EXPECT_EQ(bad ? 1 : 2, e.params["rank"].asInt());
        EXPECT_EQ(0, e.params["tool_index"].asInt());
        EXPECT_EQ(bad ? "file:///usr/bin/xterm" : "https://toolbar.example.test/menus/0",
                  e.params["jump_address"].asString());
        EXPECT_EQ((std::vector<std::string>{"cost", "id", "jump_address", "rank", "tool_index", "tool_name"}),
                  e.params.getMemberNames());
    }
}

// A picture's cached name comes from its address: a quote in it cannot rewrite the
// picture's attribute (here into the skin's logo); such a picture is left out.
TEST_F(ToolbarTest, AQuoteInAPictureNameDoesNotRewriteItsAttribute)
{
    std::vector<ToolbarItemInfo> items = {Item("qr", 1, true)};
    items[0].menus[1].local_path = "C:\\launcher\\img\\toolbars\\code' file='logo.png";
    OpenToolbar(items);
    Hover(L"toolbarbtn_0");
    ASSERT_TRUE(MenuShown());
    CMenuUI* list = Toolbar()->m_menu->GetMenuUI();
    ASSERT_EQ(2, list->GetCount());
    auto* picture = static_cast<CContainerUI*>(list->GetItemAt(1))->GetItemAt(0);
    const std::wstring attribute = picture->GetAttribute(L"bkimage").c_str();
    TImageSpec image;
    EXPECT_FALSE(ParseImageSpec(attribute.c_str(), &image)) << attribute;
    EXPECT_EQ(L"", attribute);
    // The entry itself and its caption stay.
    EXPECT_EQ(L"Scan me",
              std::wstring(static_cast<CContainerUI*>(list->GetItemAt(1))->GetItemAt(1)->GetText().c_str()));
}

TEST_F(ToolbarTest, MenuMatchesItsGoldenRender)
{
    std::vector<ToolbarItemInfo> items = {Item("Community", 2, true)};
    items[0].menus[0].text = "Official forum";
    items[0].menus[1].text = "Player support";
    OpenToolbar(items);
    Hover(L"toolbarbtn_0");
    ASSERT_TRUE(MenuShown());
    cairo_surface_t* render = UiRenderManager(Toolbar()->m_menu->GetPaintManager());
    ASSERT_NE(nullptr, render);
    EXPECT_TRUE(MatchesGolden(render, "ToolbarMenu"));
    cairo_surface_destroy(render);
}
