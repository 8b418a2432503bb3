#pragma once
#include "CLabelUI.h"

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

private:
    std::vector<CDuiString> m_links;
};

} // namespace DuiLib
