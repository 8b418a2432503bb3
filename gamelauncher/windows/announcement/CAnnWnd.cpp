/*
 * Builds the announcement panel inside its owner's paint manager and drives it from the owner's
 * window messages. The constructor loads the layout as the panel's only child. InitAnnInfo runs on
 * WM_ANNOUNCEMENT_READY: it fills the banners and news tabs, shows the panel and binds the more
 * button. HandleCustomMessage tracks a left press on the banner row in m_pressFlags, so a press
 * released without moving opens the clicked banner's link. Mouse moves and WM_BANNER_CAROUSEL
 * start or stop the owner's banner timer, and m_bannerTimerOn keeps SetTimer and KillTimer from
 * repeating.
 */
#include "CAnnWnd.h"

#include "AnnGeometry.h"
#include "AnnEvents.h"
#include "CAnnInfoMgr.h"
#include "CBannerLayoutUI.h"
#include "LauncherEvents.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "system/ShellUtil.h"
#include "StringUtil.h"
#include "models/ItemLinkJson.h"

using namespace DuiLib;

namespace {

// Unpacks the signed x and y that mouse messages pack into lParam, so points left of or above the
// origin keep their negative sign.
POINT PointOf(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

CAnnWnd::CAnnWnd(WindowImplBase* owner) : m_owner(owner)
{
    // Without an owner the panel stays empty, with no manager and no layout.
    if (m_owner == nullptr) return;
    // The class must be in the kit's factory before the builder parses the layout, so the builder
    // can create it.
    CBannerLayoutUI::Register();
    CPaintManagerUI* manager = m_owner->GetPaintManager();
    // The children take the manager from the panel as they are added.
    SetManager(manager, nullptr, false);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"XML_ANN", nullptr, m_owner, manager);
    // On a layout error the panel stays childless and the builder's errors go to the log.
    if (root == nullptr) {
        LOG_ERROR_W(L"XML_ANN: " + builder.GetErrors());
        return;
    }
    Add(root);
}

CAnnWnd::~CAnnWnd() = default;

CControlUI* CAnnWnd::Find(const wchar_t* name) const
{
    if (m_owner == nullptr) return nullptr;
    // The lookup covers the owner's whole window, not just this panel.
    return m_owner->GetPaintManager()->FindControl(name);
}

int CAnnWnd::BannerPageCount() const
{
    // Zero until the banners exist.
    return m_bannerSwitch != nullptr ? m_bannerSwitch->GetCount() : 0;
}

bool CAnnWnd::InitAnnInfo()
{
    // Taken before the owner check, so the start time is set even when building fails.
    m_startTimeMs = CAnnInfoMgr::GetInstance()->m_startTimeMs;
    if (m_owner == nullptr) return false;
    BuildBanners();
    BuildNewsTabs();
    SetVisible(true);
    // Registered again on every call; the map keeps one handler per name, so the newest one wins.
    RegControlNameToFunc(L"more_btn", [this](TNotifyUI& msg) { OnMoreBtnClick(msg); });
    return true;
}

void CAnnWnd::StartBannerTimer()
{
    // Repeated starts do nothing, so mouse moves over the window don't keep resetting the timer's
    // countdown.
    if (m_owner == nullptr || m_bannerTimerOn) return;
    ::SetTimer(m_owner->GetHWND(), TIMER_BANNER, kBannerPeriodMs, nullptr);
    m_bannerTimerOn = true;
}

void CAnnWnd::StopBannerTimer()
{
    if (!m_bannerTimerOn) return;
    // The flag is cleared even without an owner.
    if (m_owner != nullptr) ::KillTimer(m_owner->GetHWND(), TIMER_BANNER);
    m_bannerTimerOn = false;
}

void CAnnWnd::RegControlNameToFunc(const CDuiString& name, NameHandler handler)
{
    m_nameHandlers[name] = std::move(handler);
}

LRESULT CAnnWnd::OnOwnerMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // Does nothing until the banners and their page indicator exist and the banners are shown.
    if (m_bannerSwitch == nullptr || m_pageIndicatorLayout == nullptr || !m_bannerSwitch->IsVisible()) return 0;
    const POINT pt = PointOf(lParam);
    // Points outside every control leave the timer as it is.
    if (m_owner->GetPaintManager()->FindControl(pt) == nullptr) return 0;
    // Over the banners the carousel pauses; anywhere else in the window it resumes.
    if (PointInRect(m_bannerSwitch->GetPos(), pt))
        StopBannerTimer();
    else
        StartBannerTimer();
    return 0;
}

void CAnnWnd::OnButtonUp(POINT pt)
{
    CControlUI* control = m_owner->GetPaintManager()->FindControl(pt);
    // Only controls whose name contains banner_item open a link; for example, banner_item2
    // qualifies.
    if (control == nullptr || control->GetName().find(L"banner_item") == CDuiString::npos) return;
    const std::string data = WStringToUtf8(control->GetUserData());
    if (data.empty()) return;
    std::string url;
    std::string id;
    int index = 0;
    int titleIndex = 0;
    // index counts from zero in the link data and from one in the report, so item 0 is reported as
    // 1.
    if (ParseItemLinkJson(url, id, index, titleIndex, data)) {
        OpenUrl(Utf8ToWString(url));
        ReportBannerClick(m_startTimeMs, index + 1, url, id);
    }
    LOG_INFO("点击Banner: " + data);
    // The timer restarts after every banner click, even when the link data did not parse.
    StartBannerTimer();
}

LRESULT CAnnWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    switch (uMsg) {
    case WM_LBUTTONDOWN: {
        // Each press starts a fresh gesture, and only a press inside the banner row can become a
        // click.
        m_pressFlags = 0;
        m_pressPoint = PointOf(lParam);
        if (m_bannerLayout != nullptr && PointInRect(m_bannerLayout->GetPos(), m_pressPoint))
            m_pressFlags |= kPressedOnBanner;
        break;
    }
    case WM_MOUSEMOVE: {
        const POINT pt = PointOf(lParam);
        // Any move away from the press point turns the gesture into a drag; for example, a press
        // at (10,5) followed by a move to (11,5).
        const bool moved = pt.x != m_pressPoint.x || pt.y != m_pressPoint.y;
        if (moved && m_bannerLayout != nullptr && PointInRect(m_bannerLayout->GetPos(), pt) &&
            (m_pressFlags & kPressedOnBanner) != 0)
            m_pressFlags |= kMovedOnBanner;
        break;
    }
    case WM_LBUTTONUP:
        // A drag is left to the banner control, which slides the pages, so only a still
        // press-and-release opens a link.
        if ((m_pressFlags & kPressedOnBanner) != 0 && (m_pressFlags & kMovedOnBanner) == 0 && m_owner != nullptr)
            OnButtonUp(PointOf(lParam));
        // Both flags are cleared on every release, so the next gesture starts over.
        m_pressFlags &= ~(kPressedOnBanner | kMovedOnBanner);
        break;
    case WM_MOUSEWHEEL: {
        // The wheel message carries screen coordinates, which are converted before the test
        // against the caption strip's client rectangle.
        POINT pt = PointOf(lParam);
        if (m_owner == nullptr || m_annTextCaptionLayout == nullptr) break;
        ::ScreenToClient(m_owner->GetHWND(), &pt);
        // The strip scrolls only through its arrows and the tab selection.
        if (PointInRect(m_annTextCaptionLayout->GetPos(), pt)) bHandled = TRUE;
        break;
    }
    case WM_ANNOUNCEMENT_READY:
        InitAnnInfo();
        bHandled = TRUE;
        break;
    case WM_BANNER_CAROUSEL:
        // An lParam of 0 pauses the carousel, and any other value resumes it.
        if (lParam == 0)
            StopBannerTimer();
        else
            StartBannerTimer();
        bHandled = TRUE;
        break;
    default:
        break;
    }
    return 0;
}
