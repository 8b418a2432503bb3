/*
 * Keeps an ordered list of child controls, links each one to the container's paint manager, and
 * lays them out, scrolls them and searches through them. Add and AddAt attach a child with this
 * container as its parent. Remove and RemoveAt detach a child and, unless told not to or
 * auto-destroy is off, delete it at once or hand it to the manager for later cleanup. SetPos gives
 * each visible child the content area, ProcessScrollBar turns the room the children need into a
 * scroll range, and SetScrollPos moves the children by the change in position.
 */
#include "CContainerUI.h"

#include "CPaintManagerUI.h"

#include <algorithm>

namespace DuiLib {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI()
{
    // With auto-destroy off, the children belong to whoever added them and are left alone.
    if (!m_bAutoDestroy) return;
    for (CControlUI* item : m_items) delete item;
    m_items.clear();
}

LPCTSTR CContainerUI::GetClass() const
{
    return L"ContainerUI";
}

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"IContainer")) return static_cast<IContainerUI*>(this);
    if (SameName(pstrName, L"Container")) return this;
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const
{
    // Any index outside 0 to count-1, such as -1, gives null.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(iIndex)];
}

int CContainerUI::GetItemIndex(CControlUI* pControl) const
{
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    // A linear search; -1 means pControl is not a child.
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iNewIndex)
{
    int old = GetItemIndex(pControl);
    // iNewIndex is the place after the move. For [A,B,C], moving A to 2 erases it to give [B,C],
    // then inserts it at 2 to give [B,C,A].
    if (old < 0 || iNewIndex < 0 || iNewIndex >= static_cast<int>(m_items.size())) return false;
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + iNewIndex, pControl);
    NeedUpdate();
    return true;
}

int CContainerUI::GetCount() const
{
    return static_cast<int>(m_items.size());
}

bool CContainerUI::Add(CControlUI* pControl)
{
    return AddAt(pControl, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex)
{
    // iIndex may equal the count, which appends; a null control or a child already present is
    // refused.
    if (pControl == nullptr || iIndex < 0 || iIndex > static_cast<int>(m_items.size())) return false;
    if (GetItemIndex(pControl) >= 0) return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    // The child is initialised only when this container already has a manager.
    pControl->SetManager(m_pManager, this, m_pManager != nullptr);
    // A child added to a hidden container is hidden through its inherited visibility.
    if (!IsVisible()) pControl->SetInternVisible(false);
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy)
{
    int index = GetItemIndex(pControl);
    if (index < 0) return false;
    return RemoveAt(index, bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy)
{
    CControlUI* control = GetItemAt(iIndex);
    if (control == nullptr) return false;
    m_items.erase(m_items.begin() + iIndex);
    CPaintManagerUI* manager = m_pManager;
    // The child is detached from the manager before it is freed.
    control->SetManager(nullptr, nullptr, false);
    if (m_bAutoDestroy && !bDoNotDestroy) {
        if (manager != nullptr) {
            // With a manager, the control is queued with AddDelayedCleanup instead of being
            // deleted here.
            manager->AddDelayedCleanup(control);
        } else {
            // Without a manager nothing would clean the control up later, so it is deleted here.
            delete control;
        }
    }
    NeedUpdate();
    return true;
}

// Removes children from the last one backward, so each index passed to RemoveAt stays valid, then
// resets the scroll position and range.
void CContainerUI::RemoveAll()
{
    while (!m_items.empty()) RemoveAt(static_cast<int>(m_items.size()) - 1);
    m_szScrollPos = SIZE{0, 0};
    m_szScrollRange = SIZE{0, 0};
    NeedUpdate();
}

RECT CContainerUI::GetInset() const
{
    // m_rcInset is stored unscaled; with a manager, each side goes through ScaleValue.
    if (m_pManager == nullptr) return m_rcInset;
    return RECT{m_pManager->ScaleValue(m_rcInset.left), m_pManager->ScaleValue(m_rcInset.top),
                m_pManager->ScaleValue(m_rcInset.right), m_pManager->ScaleValue(m_rcInset.bottom)};
}

void CContainerUI::SetInset(RECT rcInset)
{
    m_rcInset = rcInset;
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const
{
    return m_pManager != nullptr ? m_pManager->ScaleValue(m_iChildPadding) : m_iChildPadding;
}

void CContainerUI::SetChildPadding(int iPadding)
{
    m_iChildPadding = iPadding;
    // The padding is kept as text, so GetAttribute reports it as set.
    KeepAttribute(L"childpadding", std::to_wstring(iPadding));
    NeedUpdate();
}

UINT CContainerUI::GetChildAlign() const
{
    return m_iChildAlign;
}

void CContainerUI::SetChildAlign(UINT iAlign)
{
    m_iChildAlign = iAlign;
    NeedUpdate();
}

UINT CContainerUI::GetChildVAlign() const
{
    return m_iChildVAlign;
}

void CContainerUI::SetChildVAlign(UINT iVAlign)
{
    m_iChildVAlign = iVAlign;
    NeedUpdate();
}

bool CContainerUI::IsMouseChildEnabled() const
{
    return m_bMouseChildEnabled;
}

void CContainerUI::SetMouseChildEnabled(bool bEnable)
{
    m_bMouseChildEnabled = bEnable;
}

void CContainerUI::SetAutoDestroy(bool bAuto)
{
    m_bAutoDestroy = bAuto;
}

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal)
{
    m_bVScroll = bEnableVertical;
    m_bHScroll = bEnableHorizontal;
    // Turning an axis off resets its position to 0; the update then places the children anew.
    if (!m_bVScroll) m_szScrollPos.cy = 0;
    if (!m_bHScroll) m_szScrollPos.cx = 0;
    NeedUpdate();
}

bool CContainerUI::IsVScrollBarEnabled() const
{
    return m_bVScroll;
}

bool CContainerUI::IsHScrollBarEnabled() const
{
    return m_bHScroll;
}

SIZE CContainerUI::GetScrollPos() const
{
    return m_szScrollPos;
}

SIZE CContainerUI::GetScrollRange() const
{
    return m_szScrollRange;
}

void CContainerUI::SetScrollPos(SIZE szPos)
{
    // The request is clamped to 0 through the range on each axis, and a disabled axis stays at 0.
    // With a range cy of 100 and a position of 0, asking for 130 gives 100 and moves the children
    // up by 100.
    szPos.cx = std::max<LONG>(0, std::min<LONG>(szPos.cx, m_szScrollRange.cx));
    szPos.cy = std::max<LONG>(0, std::min<LONG>(szPos.cy, m_szScrollRange.cy));
    if (!m_bHScroll) szPos.cx = 0;
    if (!m_bVScroll) szPos.cy = 0;
    LONG dx = szPos.cx - m_szScrollPos.cx;
    LONG dy = szPos.cy - m_szScrollPos.cy;
    if (dx == 0 && dy == 0) return;
    m_szScrollPos = szPos;
    for (CControlUI* item : m_items) {
        // Hidden children are skipped, and floating ones keep their place.
        if (!item->IsVisible() || item->IsFloat()) continue;
        RECT rc = item->GetPos();
        item->SetPos(RECT{rc.left - dx, rc.top - dy, rc.right - dx, rc.bottom - dy}, false);
    }
    Invalidate();
    if (m_pManager != nullptr) {
        // The scroll notification carries the new x position in wParam and the new y in lParam.
        m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, static_cast<WPARAM>(m_szScrollPos.cx),
                               static_cast<LPARAM>(m_szScrollPos.cy));
    }
}

void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired)
{
    LONG width = rc.right - rc.left, height = rc.bottom - rc.top;
    // The range is how far the needed size exceeds the visible one, and it is never negative: a
    // height of 200 that needs 500 gives a range of 300.
    m_szScrollRange.cx = m_bHScroll ? std::max<LONG>(0, cxRequired - width) : 0;
    m_szScrollRange.cy = m_bVScroll ? std::max<LONG>(0, cyRequired - height) : 0;
    // A position past a range that has shrunk is pulled back to the range.
    if (m_szScrollPos.cx > m_szScrollRange.cx || m_szScrollPos.cy > m_szScrollRange.cy) {
        SIZE clamped{std::min(m_szScrollPos.cx, m_szScrollRange.cx), std::min(m_szScrollPos.cy, m_szScrollRange.cy)};
        m_szScrollPos = clamped;
    }
}

void CContainerUI::SetVisible(bool bVisible)
{
    bool was = IsVisible();
    CControlUI::SetVisible(bVisible);
    // Children follow only a change in effective visibility: they are hidden when this container
    // is hidden, and shown again when it is shown.
    if (IsVisible() == was) return;
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible)
{
    CControlUI::SetInternVisible(bVisible);
    // This is pushed down every time, since this container's own flag combines with the one
    // inherited from above.
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // Each child moves to the same manager, with this container as its parent.
    for (CControlUI* item : m_items) item->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

RECT CContainerUI::ContentRect() const
{
    RECT inset = GetInset();
    // The inset used here is the scaled one from GetInset.
    return RECT{m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
                m_rcItem.bottom - inset.bottom};
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT area = ContentRect();
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* item = m_items[i];
        // Hidden children keep their old rectangles.
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
            continue;
        }
        RECT pad = item->GetPadding();
        RECT avail{area.left + pad.left, area.top + pad.top, area.right - pad.right, area.bottom - pad.bottom};
        SIZE sz = item->EstimateSize(SIZE{avail.right - avail.left, avail.bottom - avail.top});
        // A positive estimate is capped at the room left, and zero or less fills it. In a 200x100
        // area with no padding, an estimate of 50x0 gives a 50x100 rectangle at the area's
        // top-left.
        LONG w = sz.cx > 0 ? std::min<LONG>(sz.cx, avail.right - avail.left) : avail.right - avail.left;
        LONG h = sz.cy > 0 ? std::min<LONG>(sz.cy, avail.bottom - avail.top) : avail.bottom - avail.top;
        item->SetPos(RECT{avail.left, avail.top, avail.left + w, avail.top + h}, false);
    }
    // A plain container passes no needed size, so its scroll range becomes 0 and its position
    // returns to 0.
    ProcessScrollBar(area, 0, 0);
}

void CContainerUI::SetFloatPos(int iIndex)
{
    CControlUI* item = GetItemAt(iIndex);
    if (item == nullptr) return;
    RECT pos = item->GetFloatPos();
    LONG w = item->GetFixedWidth(), h = item->GetFixedHeight();
    // The float position counts from the container's outer rectangle, not its content area. A
    // positive width or height in it wins over the fixed size: pos 10,10,0,0 with a fixed size of
    // 40x20 gives a 40x20 box, 10 pixels in from the top-left.
    if (pos.right - pos.left > 0) w = pos.right - pos.left;
    if (pos.bottom - pos.top > 0) h = pos.bottom - pos.top;
    RECT rc{m_rcItem.left + pos.left, m_rcItem.top + pos.top, m_rcItem.left + pos.left + w, m_rcItem.top + pos.top + h};
    item->SetPos(rc, false);
}

void CContainerUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SCROLLWHEEL && (m_bVScroll || m_bHScroll)) {
        // The wheel moves 30 pixels per message, whatever the size of the delta, and vertical
        // scrolling wins when both axes are on. With a delta of 120 and pos.cy of 60, the new
        // position is 30.
        int delta = static_cast<short>(HIWORD(event.wParam));
        SIZE pos = m_szScrollPos;
        if (m_bVScroll)
            pos.cy -= delta > 0 ? 30 : -30;
        else
            pos.cx -= delta > 0 ? 30 : -30;
        SetScrollPos(pos);
        // The wheel is taken here and is not passed on to the parent.
        return;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    if (SameName(pstrName, L"inset")) {
        KeepAttribute(pstrName, value);
        SetInset(ParseRect(value));
    } else if (SameName(pstrName, L"childpadding")) {
        SetChildPadding(ParseInt(value));
    } else if (SameName(pstrName, L"childalign")) {
        KeepAttribute(pstrName, value);
        // Anything but "center" or "right" means left; for the vertical case, anything but
        // "vcenter" or "bottom" means 0.
        SetChildAlign(SameName(value, L"center") ? DT_CENTER : SameName(value, L"right") ? DT_RIGHT : DT_LEFT);
    } else if (SameName(pstrName, L"childvalign")) {
        KeepAttribute(pstrName, value);
        SetChildVAlign(SameName(value, L"vcenter") ? DT_VCENTER : SameName(value, L"bottom") ? DT_BOTTOM : 0);
    } else if (SameName(pstrName, L"mousechild")) {
        KeepAttribute(pstrName, value);
        SetMouseChildEnabled(ParseBool(value));
    } else if (SameName(pstrName, L"vscrollbar")) {
        KeepAttribute(pstrName, value);
        // Each scroll attribute leaves the other axis as it is.
        EnableScrollBar(ParseBool(value), m_bHScroll);
    } else if (SameName(pstrName, L"hscrollbar")) {
        KeepAttribute(pstrName, value);
        EnableScrollBar(m_bVScroll, ParseBool(value));
    } else {
        // Other names go to the base control, which also keeps their text.
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags)
{
    // A hidden or disabled container hides its whole subtree from a search that filters for those
    // flags.
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    bool hitTest = (uFlags & UIFIND_HITTEST) != 0;
    if (hitTest) {
        const POINT& pt = *static_cast<const POINT*>(pData);
        // A point outside this container ends the hit test for all its children too; the left and
        // top edges are inside, and the right and bottom edges are outside.
        if (pt.x < m_rcItem.left || pt.x >= m_rcItem.right || pt.y < m_rcItem.top || pt.y >= m_rcItem.bottom) {
            return nullptr;
        }
    }
    // With UIFIND_ME_FIRST, the container is tested before its children; in a hit test, this
    // happens only when mouse input is enabled for it.
    if ((uFlags & UIFIND_ME_FIRST) != 0 && (!hitTest || m_bMouseEnabled)) {
        if (CControlUI* me = Proc(this, pData)) return me;
    }
    if (!hitTest || m_bMouseChildEnabled) {
        // UIFIND_TOP_FIRST walks the children from the last added to the first.
        if ((uFlags & UIFIND_TOP_FIRST) != 0) {
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
                if (CControlUI* found = (*it)->FindControl(Proc, pData, uFlags)) return found;
            }
        } else {
            for (CControlUI* item : m_items) {
                if (CControlUI* found = item->FindControl(Proc, pData, uFlags)) return found;
            }
        }
    }
    // Otherwise, the container itself is tried after all its children.
    if ((uFlags & UIFIND_ME_FIRST) == 0 && (!hitTest || m_bMouseEnabled)) return Proc(this, pData);
    return nullptr;
}

} // namespace DuiLib
