/*
 * Drives the launcher's main window through its tray icon and checks the pop-up menu that a right
 * click creates. The tests check the menu's place against the cursor, its size, styles, title and
 * two buttons, and how Escape, a focus change, Open and Exit end it. The fixture swaps the shell's
 * browser for a hook that records each address into m_opened, so the guide and payment tests can
 * assert which links reached the browser. The collector's event posts are read back through Posts
 * and matched by their id. The payment-picture test serves pictures from a local service and
 * follows them through the worker, WM_PAY_IMAGE_READY and the button's images, and the last test
 * compares the menu's render with a stored golden image.
 */
#include "LauncherEvents.h"
#include "LifecycleTestKit.h"
#include "MainWindowProbe.h"
#include "dialogs/CTrayWnd.h"
#include "support/MainWindowFixture.h"

#include <UiGolden.h>
#include <UiRender.h>
#include <WinShellExecute.h>
#include <cairo.h>
#include "PathUtil.h"
#include "StringUtil.h"
#include <json/json.h>

#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// The main window with the browser as the shell's recorder.
class TrayWndTest : public CMainWindowTest {
protected:
    // The base window fixture must be set up before the hook is installed, because the tests only
    // care about addresses opened once the window exists.
    void SetUp() override
    {
        CMainWindowTest::SetUp();
        // Returning true tells the shell layer that the open succeeded, so the code under test
        // takes its success path while nothing is really launched.
        Win32SetBrowserHook([this](const std::wstring& url) {
            m_opened.push_back(url);
            return true;
        });
    }
    // The hook captures this, so it is cleared here to keep a later test from writing into a
    // fixture that no longer exists.
    void TearDown() override
    {
        CMainWindowTest::TearDown();
        Win32SetBrowserHook(nullptr);
    }

    // Right-clicks the tray icon with the cursor at point; the menu's window.
    HWND OpenMenu(HWND main, POINT point)
    {
        ::SetCursorPos(point.x, point.y);
        // WM_RBUTTONUP is the message the tray icon's callback gets on a right click, and the
        // driver's last error is streamed so that a failed click explains itself.
        EXPECT_TRUE(m_driver->ClickTrayIcon(main, WM_RBUTTONUP)) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
        // The menu is looked up by its window class after the pump, because the click only posts
        // work and the window exists once the queue has run.
        return ::FindWindowW(L"CTrayWnd", nullptr);
    }

    // The parameters of every post of eventId that reached the collector, once count came.
    std::vector<Json::Value> Posts(const std::string& eventId, size_t count)
    {
        std::vector<Json::Value> found;
        // The list is rebuilt from scratch on every poll, so posts already counted are not added
        // twice, and the wait gives up after 20000 ms with whatever arrived.
        WaitUntil(
            [&] {
                found.clear();
                for (const CEventPost& post : EventPosts(m_collector))
                    if (post.eventId == eventId) found.push_back(post.extensions);
                // At least count posts, not exactly count, ends the wait, so the callers compare
                // the size themselves.
                return found.size() >= count;
            },
            20000);
        return found;
    }

    // Each address the code under test handed to the browser, in call order; the tests clear it
    // before each action they check.
    std::vector<std::wstring> m_opened;
};

} // namespace

TEST_F(TrayWndTest, MenuOpensWithItsLowerLeftCornerAtTheCursor)
{
    HWND main = Open();
    ASSERT_NE(nullptr, main);
    // One point in the middle of the screen and one near the lower right corner; both must give
    // the same placement rule.
    for (POINT point : {POINT{300, 900}, POINT{1700, 1040}}) {
        SCOPED_TRACE(point.x);
        HWND menu = OpenMenu(main, point);
        ASSERT_NE(nullptr, menu);
        RECT rc = {};
        ::GetWindowRect(menu, &rc);
        EXPECT_EQ(point.x, rc.left);
        // The menu is 60 pixels high and its top sits 60 above the cursor, so its lower left
        // corner is at the cursor: for (300, 900) the window spans 300..500 by 840..900.
        EXPECT_EQ(point.y - 60, rc.top);
        EXPECT_EQ(200, rc.right - rc.left);
        EXPECT_EQ(60, rc.bottom - rc.top);
        EXPECT_TRUE(::IsWindowVisible(menu));
        // The main window is the owner, so closing the main window also takes the menu with it.
        EXPECT_EQ(main, ::GetWindowOwner(menu));
        const LONG_PTR exStyle = ::GetWindowLongPtrW(menu, GWL_EXSTYLE);
        EXPECT_NE(0, exStyle & WS_EX_TOOLWINDOW);
        EXPECT_NE(0, exStyle & WS_EX_TOPMOST);
        EXPECT_EQ(L"托盘菜单", [&] {
            wchar_t title[64] = {};
            ::GetWindowTextW(menu, title, 64);
            return std::wstring(title);
        }());
        // find returning 0 means the control's dump line starts with this text, which pins the
        // control type, name and caption without tying the test to attributes that follow.
        EXPECT_EQ(
            0u,
            ControlLine(*m_driver, menu, L"menu_open").find(L"Button name=\"menu_open\" text=\"Open Main Screen\""));
        EXPECT_EQ(0u, ControlLine(*m_driver, menu, L"menu_exit").find(L"Button name=\"menu_exit\" text=\"Exit\""));
        // Escape closes it without a command.
        CCustomMessageLog log(Window()->GetPaintManager());
        // The log is created before the key so it counts only menu commands the Escape itself
        // caused.
        m_driver->PressKey(menu, VK_ESCAPE);
        m_driver->PumpUntilIdle();
        EXPECT_FALSE(::IsWindow(menu));
        // No WM_TRAY_MENU_COMMAND may reach the main window's paint manager when the menu is
        // dismissed, so dismissing never acts like a click.
        EXPECT_EQ(0, log.Count(WM_TRAY_MENU_COMMAND));
        EXPECT_TRUE(::IsWindow(main));
    }
}

TEST_F(TrayWndTest, FocusElsewhereClosesTheMenuWithoutACommand)
{
    HWND main = Open();
    HWND menu = OpenMenu(main, POINT{400, 800});
    ASSERT_NE(nullptr, menu);
    CCustomMessageLog log(Window()->GetPaintManager());
    ::SetFocus(main);
    // Moving focus to the main window is enough for the menu to destroy itself once the queue is
    // pumped.
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(::IsWindow(menu));
    EXPECT_EQ(0, log.Count(WM_TRAY_MENU_COMMAND));
    EXPECT_TRUE(::IsWindow(main));
    EXPECT_TRUE(::IsWindowVisible(main));
    // A new right click makes a new menu.
    HWND again = OpenMenu(main, POINT{400, 800});
    // The earlier menu was destroyed, so this is a fresh window built by the second right click.
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(::IsWindowVisible(again));
}

TEST_F(TrayWndTest, OpenShowsTheHiddenWindowAndExitClosesTheLauncher)
{
    HWND main = Open();
    ::ShowWindow(main, SW_HIDE);
    // The main window is hidden first so that the Open command has something to show.
    HWND menu = OpenMenu(main, POINT{500, 700});
    ASSERT_NE(nullptr, menu);
    {
        CCustomMessageLog log(Window()->GetPaintManager());
        ASSERT_TRUE(m_driver->Click(menu, L"menu_open")) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
        // Exactly one command message per button click; the log scope ends here so the Exit click
        // below is not counted.
        EXPECT_EQ(1, log.Count(WM_TRAY_MENU_COMMAND));
    }
    EXPECT_FALSE(::IsWindow(menu));
    EXPECT_TRUE(::IsWindowVisible(main));
    // Open and Exit each leave their own log line, which the test checks by exact text.
    EXPECT_TRUE(m_folder->LogHas("点击托盘显示主窗口按钮"));

    menu = OpenMenu(main, POINT{500, 700});
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(m_driver->Click(menu, L"menu_exit")) << Narrow(m_driver->LastError());
    m_driver->PumpUntilIdle();
    EXPECT_FALSE(::IsWindow(menu));
    // Exit destroys both windows and posts a quit message, which the driver records.
    EXPECT_FALSE(::IsWindow(main));
    EXPECT_TRUE(m_driver->QuitReceived());
    EXPECT_TRUE(m_folder->LogHas("点击托盘退出按钮"));
}

// Only a web address of the entry is opened; the event names the entry's address, or the
// placeholder when it has none.
TEST_F(TrayWndTest, GuideAndPaymentClicksOpenOnlyWebAddressesAndReportThem)
{
    // Each case gives the address stored on the guide and payment entries, whether the browser
    // should get it, and the url value the click event must carry.
    struct Case {
        const char* href;
        bool opened;
        const char* reported;
    } cases[] = {
        {"https://guide.example.test/app?id=7", true, "https://guide.example.test/app?id=7"},
        {"http://guide.example.test/", true, "http://guide.example.test/"},
        {"", false, "GAME_HOME_URL_VALUE"},
        {"GAME_HOME_URL_VALUE", false, "GAME_HOME_URL_VALUE"},
        {"file:///etc/passwd", false, "file:///etc/passwd"},
        {"C:\\Windows\\notepad.exe", false, "C:\\Windows\\notepad.exe"},
    };
    HWND main = Open();
    CGameLauncherWnd* w = Window();
    const std::wstring picture = L"C:\\launcher\\img\\pay\\pay.png";
    // A file is written at the payment picture's local path so that the ready message finds a
    // picture there; its bytes are never drawn.
    m_box.WriteFile(picture, "not drawn");
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // The guide id carries the case index, so that the posts, which arrive in any order, can
        // be matched back to their case.
        w->m_mobileGuide = DownloadAppInfo{c.href, "guide-" + std::to_string(index), true};
        m_driver->PostAndPump(main, WM_MOBILE_GUIDE_READY);
        // The ready message leaves the entry hidden; its click handler is what is tested here.
        w->m_mobileTips->SetVisible(true);
        w->m_webPay.href = c.href;
        w->m_webPay.id = "pay-" + std::to_string(index);
        // Only case 0 leaves the picture address empty, which the img_url check below relies on.
        w->m_webPay.imgUrl = index == 0 ? "" : "https://img.example.test/pay.png";
        w->m_webPay.local_path = "C:\\launcher\\img\\pay\\pay.png";
        m_driver->PostAndPump(main, WM_PAY_IMAGE_READY);
        // Cleared after both ready messages so that only the two clicks below are recorded.
        m_opened.clear();
        ASSERT_TRUE(m_driver->Click(main, L"mobiletips")) << Narrow(m_driver->LastError());
        ASSERT_TRUE(m_driver->Click(main, L"webPayBtn")) << Narrow(m_driver->LastError());
        m_driver->PumpUntilIdle();
        // The address is widened character by character, which matches the recorded text because
        // every case is plain ASCII.
        const std::wstring wide(c.href, c.href + std::char_traits<char>::length(c.href));
        const std::vector<std::wstring> expected =
            c.opened ? std::vector<std::wstring>{wide, wide} : std::vector<std::wstring>();
        EXPECT_EQ(expected, m_opened);
        ++index;
    }
    // Each case posts one guide event and one payment event, so index posts of each are awaited.
    const std::vector<Json::Value> guide = Posts("launcher_resourceNew.mobileGame_downloadGuide.click", index);
    const std::vector<Json::Value> pay = Posts("launcher_resourceNew.webpay.click", index);
    ASSERT_EQ(index, guide.size());
    ASSERT_EQ(index, pay.size());
    // The posts arrive in their own order; match them by id.
    for (size_t i = 0; i < index; ++i) {
        SCOPED_TRACE(cases[i].href);
        for (const Json::Value& params : guide) {
            // Only the post whose id names case i is checked, so a missing post fails through the
            // size checks above rather than here.
            if (params["id"].asString() != "guide-" + std::to_string(i)) continue;
            EXPECT_EQ(cases[i].reported, params["url"].asString());
            EXPECT_TRUE(params["cost"].isIntegral());
            // getMemberNames returns the keys sorted, so this pins the exact key set of the guide
            // event: cost, id and url, nothing more.
            EXPECT_EQ((std::vector<std::string>{"cost", "id", "url"}), params.getMemberNames());
        }
        for (const Json::Value& params : pay) {
            if (params["id"].asString() != "pay-" + std::to_string(i)) continue;
            EXPECT_EQ(cases[i].reported, params["url"].asString());
            // The picture's address is reported even when it is empty.
            EXPECT_EQ(i == 0 ? "" : "https://img.example.test/pay.png", params["img_url"].asString());
            // The payment event has the same keys as the guide event plus img_url.
            EXPECT_EQ((std::vector<std::string>{"cost", "id", "img_url", "url"}), params.getMemberNames());
        }
    }
}

// The payment worker's picture reaches webPayBtn through WM_PAY_IMAGE_READY; a picture
// that could not be fetched leaves the button hidden.
TEST_F(TrayWndTest, PaymentPictureFromTheServiceLandsOnTheButton)
{
    // The service serves one real picture and answers 404 for the other, so both outcomes of the
    // fetch are exercised.
    lifecycletest::CServiceServer services;
    services.server.ServeContent("/pay/topup.png", "picture bytes");
    services.server.Route("/pay/missing.png",
                          [](const testsupport::TestHttpRequest&) { return testsupport::TextReply(404, "gone"); });
    struct Case {
        const char* path;
        bool shown;
    } cases[] = {{"/pay/topup.png", true}, {"/pay/missing.png", false}};
    // Each case opens its own window, because the button's visibility from one case must not carry
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HWND main = Open();
        CGameLauncherWnd* w = Window();
        w->m_webPay.href = "https://pay.example.test/";
        w->m_webPay.id = "pay-1";
        // The picture address points at the local service's files host, so the worker's download
        // goes to the routes set up above.
        w->m_webPay.imgUrl = lifecycletest::Https(lifecycletest::kFilesHost, c.path);
        {
            CCustomMessageLog log(w->GetPaintManager());
            // The worker entry is called directly with the window and returns 0; the pump
            // afterwards delivers the single WM_PAY_IMAGE_READY it posts.
            EXPECT_EQ(0u, CGameLauncherWnd::InitGetPayImgThread(w));
            m_driver->PumpUntilIdle();
            EXPECT_EQ(1, log.Count(WM_PAY_IMAGE_READY));
        }
        // Dropping the first five characters removes the leading folder: for the path of the first
        // case this leaves the file name topup.png.
        const std::string name = std::string(c.path).substr(5);
        // The local path is set whether or not the fetch worked: the module folder, then img\pay\,
        // then the file name.
        EXPECT_EQ(WStringToUtf8(GetModuleDir()) + "img\\pay\\" + name, w->m_webPay.local_path);
        EXPECT_EQ(c.shown, w->m_webPayBtn->IsVisible());
        if (c.shown) {
            const std::wstring image = L"file='" + Utf8ToWString(w->m_webPay.local_path) + L"'";
            EXPECT_EQ(image, std::wstring(w->m_webPayBtn->GetNormalImage().c_str()));
            EXPECT_EQ(image, std::wstring(w->m_webPayBtn->GetHotImage().c_str()));
            EXPECT_EQ(image, std::wstring(w->m_webPayBtn->GetPushedImage().c_str()));
        }
        // The served picture must have been requested once and the missing one twice, so the sum
        // with the shown bonus is 2 in both cases.
        EXPECT_EQ(2u, lifecycletest::GetCount(services.server, c.path) + (c.shown ? 1u : 0u));
        // Reset closes the window before the next case opens a new one.
        Reset();
    }
}

TEST_F(TrayWndTest, MenuMatchesItsGoldenRender)
{
    HWND main = Open();
    HWND menu = OpenMenu(main, POINT{400, 800});
    ASSERT_NE(nullptr, menu);
    // The menu window keeps its C++ object in GWLP_USERDATA; dynamic_cast yields null if that
    // object is not a CTrayWnd, which the next assertion catches.
    auto* tray = dynamic_cast<CTrayWnd*>(reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(menu, GWLP_USERDATA)));
    ASSERT_NE(nullptr, tray);
    cairo_surface_t* render = UiRenderManager(tray->GetPaintManager());
    ASSERT_NE(nullptr, render);
    // The caller owns the rendered surface and destroys it after the comparison.
    EXPECT_TRUE(MatchesGolden(render, "TrayWnd"));
    cairo_surface_destroy(render);
}
