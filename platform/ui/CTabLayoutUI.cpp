/*
 * Shows the page at m_iCurSel and hides the others. Adding and removing pages shift m_iCurSel so
 * it keeps naming the same page. Selecting shows one page, hides the rest and asks for a layout,
 * in which SetPos sizes only the current page. A "selectedid" given before the pages exist waits
 * in m_iInitSel for DoInit.
 */
#include "CTabLayoutUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

LPCTSTR CTabLayoutUI::GetClass() const
{
    return L"TabLayoutUI";
}

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"TabLayout")) return this;
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl)
{
    return AddAt(pControl, GetCount());
}

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex)
{
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // The first visible page added while none is current becomes current. Other pages are hidden,
    // and inserting at or before the current index shifts it: with current 2, an insert at 1 makes
    // current 3.
    if (m_iCurSel == -1 && pControl->IsVisible()) {
        m_iCurSel = GetItemIndex(pControl);
    } else {
        if (m_iCurSel >= iIndex && m_iCurSel != -1) ++m_iCurSel;
        pControl->SetVisible(false);
    }
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy)
{
    int index = GetItemIndex(pControl);
    if (index < 0) return false;
    if (!CContainerUI::RemoveAt(index, bDoNotDestroy)) return false;
    // Cleared first so SelectItem does not mistake the new index for the current one and skip
    // showing it. The page now at the removed index becomes current, or else the last one: with 3
    // pages and current 2 removed, page 1 becomes current.
    if (m_iCurSel == index) {
        m_iCurSel = -1;
        if (GetCount() > 0) SelectItem(index < GetCount() ? index : GetCount() - 1, false);
    } else if (m_iCurSel > index) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll()
{
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const
{
    return m_iCurSel;
}

bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent)
{
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    if (iIndex == m_iCurSel) return true;
    int old = m_iCurSel;
    m_iCurSel = iIndex;
    for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
    NeedUpdate();
    // Sent after m_iCurSel changed, so a handler's GetCurSel sees the new page.
    if (bTriggerEvent && m_pManager != nullptr) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_iCurSel), static_cast<LPARAM>(old));
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent)
{
    int index = GetItemIndex(pControl);
    return index >= 0 && SelectItem(index, bTriggerEvent);
}

bool CTabLayoutUI::SelectItemWithDirection(int iIndex, bool bBackward)
{
    return SelectItem(iIndex);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    CControlUI::SetPos(rc, bNeedInvalidate);
    RECT area = ContentRect();
    // Only the current page follows the layout; a page that is visible besides it (during a
    // page switch) keeps the place it was given.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* item = GetItemAt(i);
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        if (i != m_iCurSel) continue;
        RECT pad = item->GetPadding();
        // The page's padding is taken from the content area, then a positive estimate smaller than
        // the rest shrinks it from the top-left: 400 px left with an estimate of 200 gives 200,
        // while 0 or 500 keeps 400.
        RECT avail{area.left + pad.left, area.top + pad.top, area.right - pad.right, area.bottom - pad.bottom};
        SIZE sz = item->EstimateSize(SIZE{avail.right - avail.left, avail.bottom - avail.top});
        if (sz.cx > 0 && sz.cx < avail.right - avail.left) avail.right = avail.left + sz.cx;
        if (sz.cy > 0 && sz.cy < avail.bottom - avail.top) avail.bottom = avail.top + sz.cy;
        item->SetPos(avail, false);
    }
}

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    if (SameName(pstrName, L"selectedid")) {
        KeepAttribute(pstrName, pstrValue);
        m_iInitSel = ParseInt(pstrValue);
        // Before the pages exist the index is out of range and stays in m_iInitSel for DoInit;
        // once selected, it is cleared.
        if (!SelectItem(m_iInitSel, false)) return;
        m_iInitSel = -1;
        return;
    }
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

// The layout gives the selected page before the pages themselves.
void CTabLayoutUI::DoInit()
{
    // Cleared either way, so an index that matches no page is dropped.
    if (m_iInitSel >= 0) SelectItem(m_iInitSel, false);
    m_iInitSel = -1;
}

} // namespace DuiLib
