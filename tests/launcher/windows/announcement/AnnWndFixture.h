#pragma once
#include <CUITestDriver.h>

#include "windows/MainWindowProbe.h"
#include "announcement/CAnnWnd.h"
#include "models/LauncherInfo.h"
#include "support/MainWindowFixture.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace DuiLib {
class CBannerLayoutUI;
}

// One event of the panel as the collector got it.
struct CAnnEvent {
    std::string id;
    std::string page;
    Json::Value params;
};

// The main window with its announcement panel, fed through the announcement data as
// the launcher-information worker feeds it. Pictures are real PNG files in the
// sandbox; the browser is the shell's recorder.
class CAnnWndTest : public CMainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A banner whose picture is a PNG file of colour (0xRRGGBB) in the sandbox, or a
    // path to a file that is not there when colour is negative.
    BannerInfo Banner(const std::string& id, long colour);
    static NewsTabInfo Tab(const std::string& title, const std::string& id, int lines);
    // A toolbar entry "id" with links text links under it and, when qr, a picture entry
    // ("Scan me"); its icons and the QR picture are the file picture.
    static ToolbarItemInfo ToolbarItem(const std::string& id, int links, bool qr, const std::string& picture);
    // Fills the announcement data, opens the main window and posts WM_ANNOUNCEMENT_READY.
    void OpenWith(const std::vector<BannerInfo>& banners, const std::vector<NewsTabInfo>& tabs,
                  const AnnLinkInfo& more = AnnLinkInfo{"https://news.example.test/more", "more-1"});

    CAnnWnd* Panel() const { return Window()->m_annWnd; }
    DuiLib::CControlUI* Find(const wchar_t* name) const { return m_driver->Find(m_hwnd, name); }
    DuiLib::CBannerLayoutUI* Banners() const;
    // The center of a control in the window's client area.
    static POINT Center(DuiLib::CControlUI* control);
    void Mouse(UINT message, POINT pt);
    // A wheel turn over pt (client area), sent as Windows sends it, in screen coordinates.
    void Wheel(POINT pt);
    // One frame of a banner slide: its 5 ms frames come at the timers' shortest period.
    void Frame();
    // Runs a banner slide to its end.
    void FinishSlide();
    // The panel's event ids in the order they were posted.
    std::vector<std::string> PostedAnnEvents() const;
    // Waits until the collector got count panel events; them, in arrival order.
    std::vector<CAnnEvent> AnnEvents(size_t count) const;

    HWND m_hwnd = nullptr;
    std::vector<std::wstring> m_opened;
};
