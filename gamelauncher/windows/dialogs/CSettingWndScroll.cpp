/*
 * Ties the settings list's scroll position to its tab options. Selecting a tab scrolls the list to
 * the sum of the fixed heights of the sections above it, and scrolling lights the tab of the
 * section now at the top. A null m_elNotify, set when the pre-download section was dropped, turns
 * off both its tab's scroll and its lighting.
 */
#include "CSettingWnd.h"

using namespace DuiLib;

namespace {

// How far into the next section the view may go before its tab lights up.
const int kSectionLead = 50;

int HeightOf(CControlUI* element)
{
    return element != nullptr ? element->GetFixedHeight() : 0;
}

void Light(COptionUI* option)
{
    // Selected with false changes the tab without raising its select event.
    if (option != nullptr && !option->IsSelected()) option->Selected(true, false);
}

} // namespace

void CSettingWnd::ScrollListTo(int target)
{
    if (m_liSetting == nullptr) return;
    SIZE pos = m_liSetting->GetScrollPos();
    // Only the vertical position changes, and the sum works out to pos.cy = target.
    pos.cy += target - pos.cy;
    m_liSetting->SetScrollPos(pos);
}

void CSettingWnd::OnSelGeneral(TNotifyUI& msg)
{
    if (m_liSetting == nullptr) return;
    ScrollListTo(0);
}

void CSettingWnd::OnSelResource(TNotifyUI& msg)
{
    if (m_liSetting == nullptr || m_elGeneral == nullptr) return;
    ScrollListTo(HeightOf(m_elGeneral));
}

void CSettingWnd::OnSelVersion(TNotifyUI& msg)
{
    if (m_liSetting == nullptr || m_elGeneral == nullptr || m_elResource == nullptr) return;
    // Offsets are sums of fixed heights: general 300 and resource 200 put the version section at
    // 500.
    ScrollListTo(HeightOf(m_elGeneral) + HeightOf(m_elResource));
}

void CSettingWnd::OnSelNotify(TNotifyUI& msg)
{
    if (m_liSetting == nullptr || m_elGeneral == nullptr || m_elResource == nullptr || m_elVersion == nullptr ||
        m_elNotify == nullptr)
        return;
    ScrollListTo(HeightOf(m_elGeneral) + HeightOf(m_elResource) + HeightOf(m_elVersion));
}

void CSettingWnd::OnItemSelect(TNotifyUI& msg)
{
    if (msg.pSender == nullptr || msg.pSender != m_langCombo) return;
    m_languageIndex = static_cast<int>(msg.wParam);
    m_languagePicked = true;
}

void CSettingWnd::OnListScroll(TNotifyUI& msg)
{
    if (m_liSetting == nullptr || m_elGeneral == nullptr || m_elResource == nullptr || m_elVersion == nullptr) return;
    if (m_edSpeedVal != nullptr && m_pm.GetFocus() == m_edSpeedVal) m_pm.SetFocus(m_liSetting);

    const int p = m_liSetting->GetScrollPos().cy;
    const int g = HeightOf(m_elGeneral);
    const int r = HeightOf(m_elResource);
    const int v = HeightOf(m_elVersion);
    const int range = m_liSetting->GetScrollRange().cy;
    // With g 300, r 200 and v 250: p below 300 lights general, below 450 resource, from 700 on (or
    // at the range's end) notify, and anything else lights version.
    if (p < g) {
        Light(m_selGeneral);
    } else if (p < g + r - kSectionLead) {
        Light(m_selResource);
    } else if (m_elNotify != nullptr && (p >= g + r + v - kSectionLead || (range > 0 && p >= range))) {
        // The last section rarely reaches the top of the view: the end of the list
        // lights its tab as well.
        Light(m_selNotify);
    } else {
        Light(m_selVersion);
    }
}
