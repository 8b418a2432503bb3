#pragma once
#include "CLabelUI.h"

namespace DuiLib {

#define UISTATE_FOCUSED 0x00000001u
#define UISTATE_SELECTED 0x00000002u
#define UISTATE_DISABLED 0x00000004u
#define UISTATE_HOT 0x00000008u
#define UISTATE_PUSHED 0x00000010u
#define UISTATE_CAPTURED 0x00000040u

// A label that sends "click" when pressed and released over it (or when activated), with
// an image per state: normal, hot, pushed, focused and disabled.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;
    UINT GetButtonState() const;

    CDuiString GetNormalImage() const;
    void SetNormalImage(LPCTSTR pStrImage);
    CDuiString GetHotImage() const;
    void SetHotImage(LPCTSTR pStrImage);
    CDuiString GetPushedImage() const;
    void SetPushedImage(LPCTSTR pStrImage);
    CDuiString GetFocusedImage() const;
    void SetFocusedImage(LPCTSTR pStrImage);
    CDuiString GetDisabledImage() const;
    void SetDisabledImage(LPCTSTR pStrImage);

protected:
    UINT m_uButtonState = 0;
};

} // namespace DuiLib
