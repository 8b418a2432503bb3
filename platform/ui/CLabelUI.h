#pragma once
#include "CControlUI.h"

namespace DuiLib {

// A text. With "autocalcwidth" its width follows its text; with "showhtml" the text may
// carry markup, which is not shown.
class CLabelUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetFont(int index);
    int GetFont() const;
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    bool IsShowHtml() const;
    void SetShowHtml(bool bShowHtml = true);
    bool GetAutoCalcWidth() const;
    void SetAutoCalcWidth(bool bAutoCalcWidth);
    UINT GetTextStyle() const;
    // The text as it reads on screen: markup removed when "showhtml" is on.
    CDuiString GetShownText() const;

    void SetText(LPCTSTR pstrText) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoEvent(TEventUI& event) override;

protected:
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    RECT m_rcTextPadding{0, 0, 0, 0};
    bool m_bShowHtml = false;
    bool m_bAutoCalcWidth = false;
};

} // namespace DuiLib
