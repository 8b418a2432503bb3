/*
 * Builds the announcement panel's test fixture: it fills the announcement data singleton, opens
 * the main window and posts WM_ANNOUNCEMENT_READY, as the launcher-information worker would.
 * Banners get real PNG files written into the sandbox, or a deleted path when a test wants a
 * missing picture. The browser hook records opened addresses, while two event readers give the
 * panel's events either from the log in posting order or from the collector in arrival order. The
 * singleton is cleared both before and after each test, so no test sees another's data.
 */
#include "AnnWndFixture.h"

#include "CAnnInfoMgr.h"
#include "LauncherEvents.h"
#include "StringUtil.h"
#include "announcement/CBannerLayoutUI.h"

#include <WinShellExecute.h>
#include <cairo.h>

#include <filesystem>

using namespace DuiLib;

namespace {

// cairo calls this once per chunk of the encoded PNG; each chunk is appended to the std::string
// passed as closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A 336 x 189 picture of one colour with a white band, so that its place shows in renders.
std::string PngOf(long colour)
{
    // The size matches the banner slot so that pictures fill their pages in renders.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 336, 189);
    cairo_t* cr = cairo_create(surface);
    // Each channel is taken from the 0xRRGGBB value and scaled to 0..1: for 0xC04020 red is 192 /
    // 255, about 0.75, green 64 / 255 and blue 32 / 255.
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 20, 70, 120, 40);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(surface, &AppendPng, &png);
    cairo_surface_destroy(surface);
    return png;
}

// The singleton outlives each test, so every list, the more-news link and the start time are reset
// to empty or zero.
void ClearAnnouncements()
{
    CAnnInfoMgr* data = CAnnInfoMgr::GetInstance();
    data->SetBanners({});
    data->SetNewsTabs({});
    data->SetMoreNews(AnnLinkInfo{});
    data->SetStartTime(0);
}

bool IsAnnEvent(const std::string& id)
{
    // rfind from position 0 only matches at the start, so this is a prefix test for the panel's
    // event ids.
    return id.rfind("launcher_resourceNew.", 0) == 0;
}

} // namespace

void CAnnWndTest::SetUp()
{
    CMainWindowTest::SetUp();
    // Cleared after the base setup so that no data from an earlier test reaches the window this
    // test opens.
    ClearAnnouncements();
    Win32SetBrowserHook([this](const std::wstring& url) {
        m_opened.push_back(url);
        return true;
    });
}

void CAnnWndTest::TearDown()
{
    CMainWindowTest::TearDown();
    // The hook is removed after the base teardown, as in the tray tests, so it cannot outlive the
    // fixture it captures.
    Win32SetBrowserHook(nullptr);
    ClearAnnouncements();
}

BannerInfo CAnnWndTest::Banner(const std::string& id, long colour)
{
    BannerInfo banner;
    banner.banner_id = id;
    banner.href = "https://banners.example.test/" + id;
    banner.img_url = "https://img.example.test/" + id + ".png";
    const std::wstring path = L"C:\\launcher\\img\\banner\\" + Utf8ToWString(id) + L".png";
    // A negative colour removes any file left at that path, so the banner points at a picture that
    // is not there.
    if (colour >= 0)
        m_box.WriteFile(path, PngOf(colour));
    else
        std::filesystem::remove(m_box.LinuxPath(path));
    // The local path keeps the Windows form of the path, which is what the panel reads, while
    // writes go through the sandbox.
    banner.local_path = WStringToUtf8(path);
    return banner;
}

ToolbarItemInfo CAnnWndTest::ToolbarItem(const std::string& id, int links, bool qr, const std::string& picture)
{
    ToolbarItemInfo item;
    item.toolbar_id = id;
    item.icon_local_path = picture;
    item.icon_hover_local_path = picture;
    item.tips = id + " tips";
    item.href = "https://toolbar.example.test/" + id;
    for (int k = 0; k < links; ++k) {
        ToolbarMenuInfo menu;
        menu.type = ToolbarMenuInfo::kText;
        menu.text = id + " link " + std::to_string(k);
        menu.url = "https://toolbar.example.test/" + id + "/" + std::to_string(k);
        menu.menu_id = id + "-m" + std::to_string(k);
        item.menus.push_back(menu);
    }
    if (qr) {
        ToolbarMenuInfo menu;
        menu.type = ToolbarMenuInfo::kOther;
        menu.text = "Scan me";
        menu.url = "https://img.example.test/qr.png";
        menu.local_path = picture;
        menu.menu_id = id + "-qr";
        item.menus.push_back(menu);
    }
    return item;
}

NewsTabInfo CAnnWndTest::Tab(const std::string& title, const std::string& id, int lines)
{
    NewsTabInfo tab;
    tab.title = title;
    tab.title_id = id;
    for (int i = 0; i < lines; ++i) {
        NewsItemInfo item;
        item.new_id = id + "-" + std::to_string(i);
        item.text = title + " line " + std::to_string(i);
        item.href = "https://news.example.test/" + item.new_id;
        item.date = "05-0" + std::to_string(i + 1);
        tab.details.push_back(item);
    }
    return tab;
}

void CAnnWndTest::OpenWith(const std::vector<BannerInfo>& banners, const std::vector<NewsTabInfo>& tabs,
                           const AnnLinkInfo& more)
{
    CAnnInfoMgr* data = CAnnInfoMgr::GetInstance();
    // The start time is set 1500 ms in the past, so each event's cost, measured from it, is at
    // least 1500.
    data->SetStartTime(CurrentTimeMs() - 1500);
    data->SetBanners(banners);
    data->SetNewsTabs(tabs);
    data->SetMoreNews(more);
    m_hwnd = Open();
    ASSERT_NE(nullptr, m_hwnd);
    ASSERT_NE(nullptr, Panel());
    // The data is filled before the window opens and the ready message is posted after, which is
    // the order in which the panel builds.
    m_driver->PostAndPump(m_hwnd, WM_ANNOUNCEMENT_READY);
}

CBannerLayoutUI* CAnnWndTest::Banners() const
{
    CControlUI* control = Find(L"banner_switch");
    // GetInterface returns the banner layout only when the control is one, so a control of another
    // type also yields null.
    return control != nullptr ? static_cast<CBannerLayoutUI*>(control->GetInterface(L"BannerLayout")) : nullptr;
}

POINT CAnnWndTest::Center(CControlUI* control)
{
    const RECT rc = control->GetPos();
    // Integer halves of the control's rectangle: a control at 0..336 by 0..189 gives (168, 94).
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void CAnnWndTest::Mouse(UINT message, POINT pt)
{
    m_driver->PostAndPump(m_hwnd, message, 0, MAKELPARAM(pt.x, pt.y));
}

void CAnnWndTest::Wheel(POINT pt)
{
    ::ClientToScreen(m_hwnd, &pt);
    // The high word of wParam is the wheel delta; -120 is one notch toward the user, and the point
    // is in screen coordinates as WM_MOUSEWHEEL carries it.
    m_driver->PostAndPump(m_hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(pt.x, pt.y));
}

void CAnnWndTest::Frame()
{
    // USER_TIMER_MINIMUM is the shortest period Windows gives a timer, so advancing by it fires
    // one slide frame.
    m_driver->Advance(USER_TIMER_MINIMUM);
}

void CAnnWndTest::FinishSlide()
{
    // kReleaseFrames frames take a slide from its start to its resting page.
    for (int i = 0; i < CBannerLayoutUI::kReleaseFrames; ++i) Frame();
}

std::vector<std::string> CAnnWndTest::PostedAnnEvents() const
{
    std::vector<std::string> ids;
    // Only ids with the panel's prefix are kept, in the order they appear in the log.
    for (const std::string& id : PostedEventIds(m_folder->Log()))
        if (IsAnnEvent(id)) ids.push_back(id);
    return ids;
}

std::vector<CAnnEvent> CAnnWndTest::AnnEvents(size_t count) const
{
    std::vector<CAnnEvent> events;
    // Polls until count panel events reached the collector, or 20000 ms pass, and rebuilds the
    // list each poll so earlier polls leave no duplicates.
    WaitUntil(
        [&] {
            events.clear();
            for (const CEventPost& post : EventPosts(m_collector))
                if (IsAnnEvent(post.eventId)) events.push_back(CAnnEvent{post.eventId, post.pageName, post.extensions});
            return events.size() >= count;
        },
        20000);
    return events;
}
