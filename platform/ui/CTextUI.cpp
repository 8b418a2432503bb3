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
    if (m_bShowHtml) CRenderEngine::StripHtml(GetText(), &links);
    return static_cast<int>(links.size());
}

CDuiString* CTextUI::GetLinkContent(int iIndex)
{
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

} // namespace DuiLib
