/*
 * Implements the sliding banner pages. A selection or a drag picks the current and the target
 * page, and SetUpPages marks them outgoing and incoming. The kit's animation timer then steps both
 * pages across by the control's width until the incoming page fills the control, and
 * OnAnimationStop makes the target current. While both pages are set, SetPos leaves their places
 * alone. m_lock guards selection, emptying and animation steps, while drags are tracked through
 * m_dragFlags and m_dragOffset.
 */
#include "CBannerLayoutUI.h"

#include "AnnGeometry.h"

#include <cstdlib>
#include <utility>

namespace DuiLib {

namespace {

// Place of a page that is off screen.
const RECT kEmptyRect{0, 0, 0, 0};

CControlUI* MakeBannerLayout()
{
    return new CBannerLayoutUI;
}

// Shifts a rectangle sideways; for example, {0,0,300,100} moved by -60 gives {-60,0,240,100}.
RECT Moved(RECT rc, int dx)
{
    rc.left += dx;
    rc.right += dx;
    return rc;
}

} // namespace

void CBannerLayoutUI::Register()
{
    // The function-local static runs the registration once, however often Register is called.
    static const bool registered = [] {
        CControlFactory::GetInstance()->RegistControl(L"CBannerLayoutUI", &MakeBannerLayout);
        return true;
    }();
    (void)registered;
}

CBannerLayoutUI::CBannerLayoutUI() : CUIAnimation(this) {}

// The slides end here, while the control is still whole, so that no timer outlives it.
CBannerLayoutUI::~CBannerLayoutUI()
{
    StopAnimation(kSelectAnimation);
    StopAnimation(kReleaseAnimation);
}

LPCTSTR CBannerLayoutUI::GetClass() const
{
    return L"BannerLayoutUI";
}

LPVOID CBannerLayoutUI::GetInterface(LPCTSTR pstrName)
{
    // Answers to BannerLayout and to every name the tab layout answers.
    if (SameName(pstrName, L"BannerLayout")) return this;
    return CTabLayoutUI::GetInterface(pstrName);
}

void CBannerLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CTabLayoutUI::SetAttribute(pstrName, pstrValue);
}

bool CBannerLayoutUI::IsDragging() const
{
    return (m_dragFlags & kDragLive) != 0;
}

// A slide counts from its start: the first step of the kit's animation comes one frame
// later, and a second selection in between would tear the first one's pages apart.
bool CBannerLayoutUI::SlideRunning()
{
    return m_animating || IsAnimationRunning(kSelectAnimation) || IsAnimationRunning(kReleaseAnimation);
}

void CBannerLayoutUI::SetUpPages(int current, int target)
{
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* page = GetItemAt(i);
        if (i == target) {
            m_incoming = page;
            // The incoming page starts in an empty place; each step then sets it one width beside
            // the outgoing page.
            page->SetPos(kEmptyRect);
            page->SetVisible(true);
        } else if (i == current) {
            m_outgoing = page;
            page->SetPos(GetPos());
            page->SetVisible(true);
        } else {
            page->SetVisible(false);
        }
    }
}

bool CBannerLayoutUI::SelectItemWithDirection(int iIndex, bool bBackward)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Refused while a drag or a slide runs, so two slides never share the page pointers.
    if (IsDragging() || SlideRunning() || iIndex < 0 || iIndex >= GetCount()) return false;
    const int current = GetCurSel();
    if (iIndex == current) return true;
    m_target = iIndex;
    // A forward slide moves the pages left (direction 1), and a backward slide moves them right
    // (-1).
    m_direction = bBackward ? -1 : 1;
    SetUpPages(current, iIndex);
    NeedUpdate();
    // The selection animation restarts from its first frame.
    StopAnimation(kSelectAnimation);
    StartAnimation(kFrameMs, kSelectFrames, kSelectAnimation);
    // Sent with the lock held: a handler must not select on or empty this control.
    if (m_pManager != nullptr) {
        m_pManager->SendNotify(this, L"bannerselect", static_cast<WPARAM>(iIndex), static_cast<LPARAM>(current));
    }
    return false;
}

void CBannerLayoutUI::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The page pointers are cleared together with the pages, so later steps never use removed
    // pages.
    CTabLayoutUI::RemoveAll();
    m_incoming = nullptr;
    m_outgoing = nullptr;
}

void CBannerLayoutUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // With both slide pages set, only the control's own rectangle changes and the tab layout does
    // not lay out its pages, so the sliding places hold.
    if (m_incoming != nullptr && m_outgoing != nullptr) {
        CControlUI::SetPos(rc, bNeedInvalidate);
        return;
    }
    CTabLayoutUI::SetPos(rc, bNeedInvalidate);
}

void CBannerLayoutUI::StartRelease()
{
    // While releasing, the step size follows the drag offset and a new press cannot start a drag.
    m_releasing = true;
    StopAnimation(kReleaseAnimation);
    StartAnimation(kFrameMs, kReleaseFrames, kReleaseAnimation);
}

void CBannerLayoutUI::DoEvent(TEventUI& event)
{
    const POINT pt = event.ptMouse;
    switch (event.Type) {
    case UIEVENT_TIMER:
        OnAnimationElapse(static_cast<int>(event.wParam));
        break;
    case UIEVENT_BUTTONDOWN:
        // A press starts a drag only inside the control and only while no release slide runs.
        if (PointInRect(m_rcItem, pt) && !m_releasing) {
            m_dragFlags |= kDragLive;
            m_dragLastX = pt.x;
            m_dragPressY = pt.y;
            m_dragOffset = 0;
            m_releasing = false;
        }
        break;
    case UIEVENT_BUTTONUP:
        // Released short of the threshold: the pages swap roles, the direction flips and the
        // target becomes the current page, so the release slide carries the old page back.
        if (IsDragging() && !m_releasing && m_incoming != nullptr && m_outgoing != nullptr &&
            std::abs(m_dragOffset) < m_dragThreshold) {
            std::swap(m_incoming, m_outgoing);
            m_direction = -m_direction;
            m_target = GetCurSel();
            StartRelease();
        }
        m_dragFlags &= ~kDragLive;
        break;
    case UIEVENT_MOUSEMOVE: {
        // A drag needs a live press and at least two pages.
        if (!IsDragging() || GetCount() < 2) break;
        const int dx = pt.x - m_dragLastX;
        // A move with no horizontal change is consumed without reaching the tab layout.
        if (dx == 0) return;
        m_dragOffset += dx;
        m_dragLastX = pt.x;
        const int current = GetCurSel();
        if (dx < 0) {
            // A drag to the left brings the next page and wraps from the last page to 0; a drag to
            // the right brings the previous one and wraps from 0 to the last. With 3 pages and
            // current page 2, a left drag targets page 0.
            m_target = current + 1 >= GetCount() ? 0 : current + 1;
            m_direction = 1;
        } else {
            m_target = current - 1 < 0 ? GetCount() - 1 : current - 1;
            m_direction = -1;
        }
        // A drag that turns keeps the pages of its first move.
        if (m_incoming == nullptr || m_outgoing == nullptr) SetUpPages(current, m_target);
        if (m_incoming == nullptr || m_outgoing == nullptr) break;
        // Below the threshold the pages follow the pointer. For example, with width 300, direction
        // 1 and dx -20, the outgoing page moves to left -20 and the incoming page to 280.
        if (std::abs(m_dragOffset) < m_dragThreshold) {
            const RECT out = Moved(m_outgoing->GetPos(), dx);
            m_outgoing->SetPos(out);
            m_incoming->SetPos(Moved(out, GetWidth() * m_direction));
        } else {
            // After a turn the page dragged in is still the one of the first move: that
            // page is the one the slide brings, so it is the one announced and made current.
            m_target = GetItemIndex(m_incoming);
            if (m_pManager != nullptr) {
                m_pManager->SendNotify(this, L"bannerselect", static_cast<WPARAM>(m_target),
                                       static_cast<LPARAM>(current));
            }
            StartRelease();
            // The drag ends here, and the release slide completes the switch.
            m_dragFlags &= ~kDragLive;
        }
        break;
    }
    default:
        break;
    }
    CTabLayoutUI::DoEvent(event);
}

void CBannerLayoutUI::OnAnimationStep(int nTotalFrame, int nCurFrame, int nAnimationID)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_incoming == nullptr || m_outgoing == nullptr || nTotalFrame <= 0) return;
    const RECT outgoing = m_outgoing->GetPos();
    const int width = GetWidth();
    const int shift = width * m_direction;
    // A selection step moves width/frames pixels, so 300/5 gives 60. A release step with width
    // 300, offset -120, direction 1 and 20 frames moves (300+120)/20 = 21 pixels.
    const int step = m_releasing ? (width - m_dragOffset) * m_direction / nTotalFrame : shift / nTotalFrame;
    // On the last frame, or once a releasing incoming page reaches the left edge, the pages snap
    // into their final places.
    const bool finished = nCurFrame == nTotalFrame || (m_releasing && m_incoming->GetPos().left == m_rcItem.left);
    if (finished) {
        m_incoming->SetPos(m_rcItem);
        m_outgoing->SetPos(kEmptyRect);
        m_outgoing->SetVisible(false);
        return;
    }
    const RECT out = Moved(outgoing, -step);
    const RECT in = Moved(out, shift);
    // Integer steps can overshoot, so once the incoming page reaches or passes the edge it is
    // placed exactly in the control's row.
    const bool reachedEdge =
        (m_direction > 0 && in.left <= m_rcItem.left) || (m_direction < 0 && in.left >= m_rcItem.left);
    if (reachedEdge) {
        m_incoming->SetPos(RECT{m_rcItem.left, outgoing.top, m_rcItem.right, outgoing.bottom});
        m_outgoing->SetPos(kEmptyRect);
        m_outgoing->SetVisible(false);
        return;
    }
    m_outgoing->SetPos(out);
    m_incoming->SetPos(in);
}

void CBannerLayoutUI::OnAnimationStart(int nAnimationID, BOOL bFirstLoop)
{
    m_animating = true;
}

// The target may be gone when every page was removed during the slide: then no page is
// current.
void CBannerLayoutUI::OnAnimationStop(int nAnimationID)
{
    // Clearing both pointers hands page layout back to the tab layout's SetPos.
    m_incoming = nullptr;
    m_outgoing = nullptr;
    m_animating = false;
    m_releasing = false;
    m_iCurSel = m_target >= 0 && m_target < GetCount() ? m_target : -1;
}

} // namespace DuiLib
