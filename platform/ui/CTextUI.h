#pragma once
#include "CLabelUI.h"
#include "UiHtmlText.h"

#include <vector>

namespace DuiLib {

// A text whose markup may hold links (<a content>...</a>); a click on a link sends "link"
// with the link's index in wParam.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    int GetLinkCount() const;
    // The content of link iIndex of the text as shown, or null when there is none.
    CDuiString* GetLinkContent(int iIndex);
    // What a click on link iIndex does: sends "link"; false when there is no such link.
    bool ClickLink(int iIndex);

    // Where the presenter drew the links (window coordinates): a press and release of the
    // mouse on one sends its "link"; the link under the mouse is drawn hot.
    void SetLinkAreas(const std::vector<TLinkArea>& areas);
    int GetHotLink() const;
    void DoEvent(TEventUI& event) override;

private:
    int LinkAt(POINT pt) const;

    std::vector<CDuiString> m_links;
    std::vector<TLinkArea> m_linkAreas;
    int m_iHotLink = -1;
    int m_iPressedLink = -1;
};

} // namespace DuiLib
