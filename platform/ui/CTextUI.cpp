/*
 * A label whose links are found by stripping the markup of its text, and clicked either through
 * ClickLink or by the mouse over areas a presenter supplies. DoEvent tracks the link under the
 * mouse to draw it hot, and the link pressed, sending "link" only when the button comes up over
 * that same link.
 */
#include "CTextUI.h"

#include "CPaintManagerUI.h"
#include "CRenderEngine.h"

namespace DuiLib {

CTextUI::CTextUI()
{
    m_uTextStyle = DT_LEFT;
}

LPCTSTR CTextUI::GetClass() const
{
    return L"TextUI";
}

LPVOID CTextUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Text")) return this;
    return CLabelUI::GetInterface(pstrName);
}

int CTextUI::GetLinkCount() const
{
    std::vector<CDuiString> links;
    // Parsed anew on each call; without HTML display there are no links.
    if (m_bShowHtml) CRenderEngine::StripHtml(GetText(), &links);
    return static_cast<int>(links.size());
}

CDuiString* CTextUI::GetLinkContent(int iIndex)
{
    // Rebuilt on each call, so a pointer returned earlier stays valid only until the next call.
    m_links.clear();
    if (m_bShowHtml) CRenderEngine::StripHtml(GetText(), &m_links);
    if (iIndex < 0 || iIndex >= static_cast<int>(m_links.size())) return nullptr;
    return &m_links[static_cast<size_t>(iIndex)];
}

bool CTextUI::ClickLink(int iIndex)
{
    if (!IsVisible() || !IsEnabled() || iIndex < 0 || iIndex >= GetLinkCount()) return false;
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, static_cast<WPARAM>(iIndex));
    return true;
}

void CTextUI::SetLinkAreas(const std::vector<TLinkArea>& areas)
{
    m_linkAreas = areas;
}

int CTextUI::GetHotLink() const
{
    return m_iHotLink;
}

int CTextUI::LinkAt(POINT pt) const
{
    // The first area holding the point wins; right and bottom edges lie outside. The result is the
    // area's link index, not its place in the list.
    for (const TLinkArea& area : m_linkAreas) {
        if (pt.x >= area.rc.left && pt.x < area.rc.right && pt.y >= area.rc.top && pt.y < area.rc.bottom) {
            return area.index;
        }
    }
    return -1;
}

void CTextUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSELEAVE: {
        int hot = event.Type == UIEVENT_MOUSEMOVE ? LinkAt(event.ptMouse) : -1;
        if (hot != m_iHotLink) {
            m_iHotLink = hot;
            Invalidate();
        }
        break;
    }
    case UIEVENT_BUTTONDOWN:
        m_iPressedLink = LinkAt(event.ptMouse);
        // A press on a link is kept from the label; a press elsewhere goes on to it.
        if (m_iPressedLink >= 0) return;
        break;
    case UIEVENT_BUTTONUP: {
        int pressed = m_iPressedLink;
        m_iPressedLink = -1;
        if (pressed >= 0) {
            if (LinkAt(event.ptMouse) == pressed) ClickLink(pressed);
            return;
        }
        break;
    }
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

} // namespace DuiLib
