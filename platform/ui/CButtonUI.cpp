/*
 * Implements a clickable label: DoEvent tracks the pushed, captured and hot state bits from mouse
 * events, and Activate sends the click notification through the paint manager. A click needs both
 * the press and the release inside the button. Space or Enter activates it directly. The image
 * properties are kept as attribute strings through one macro.
 */
#include "CButtonUI.h"

#include "CPaintManagerUI.h"

namespace DuiLib {

namespace {

bool Inside(const RECT& rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

} // namespace

CButtonUI::CButtonUI()
{
    // Text defaults to a single line, centred both ways.
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPCTSTR CButtonUI::GetClass() const
{
    return L"ButtonUI";
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName)
{
    // Answers "Button" itself and passes other names to CLabelUI, so it is also found as a label.
    if (SameName(pstrName, L"Button")) return this;
    return CLabelUI::GetInterface(pstrName);
}

bool CButtonUI::Activate()
{
    if (!CLabelUI::Activate()) return false;
    // The click is sent only when the base accepts activation and a paint manager is set; true is
    // returned even without a manager.
    if (m_pManager != nullptr) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

void CButtonUI::SetEnabled(bool bEnable)
{
    CLabelUI::SetEnabled(bEnable);
    // Disabling clears every state bit, so no pushed or hot look survives.
    if (!bEnable) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    // With the mouse disabled, event types ranked between UIEVENT__FIRST and UIEVENT_KILLFOCUS go
    // to the parent instead.
    if (!IsMouseEnabled() && event.Type > UIEVENT__FIRST && event.Type < UIEVENT_KILLFOCUS) {
        if (m_pParent != nullptr) m_pParent->DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        // A press or double click inside an enabled button captures it.
        if (Inside(m_rcItem, event.ptMouse) && IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
            // While captured, pushed follows whether the pointer is inside, so dragging out shows
            // the button released.
            if (Inside(m_rcItem, event.ptMouse))
                m_uButtonState |= UISTATE_PUSHED;
            else
                m_uButtonState &= ~UISTATE_PUSHED;
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
        if ((m_uButtonState & UISTATE_CAPTURED) != 0) {
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            // Example: press inside, drag out and release outside, and capture ends with no click;
            // releasing inside activates.
            if (Inside(m_rcItem, event.ptMouse)) Activate();
        }
        return;
    case UIEVENT_MOUSEENTER:
        // Hot is set only when enabled, but the button is redrawn either way.
        if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        // Only Space and Enter, and only with the keyboard enabled, activate; other keys reach
        // CLabelUI::DoEvent.
        if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
            Activate();
            return;
        }
        break;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

UINT CButtonUI::GetButtonState() const
{
    return m_uButtonState;
}

// Each getter reads the attribute back; each setter stores null as an empty string and redraws.
#define IMAGE_PROPERTY(Getter, Setter, key)                                                                            \
    CDuiString CButtonUI::Getter() const                                                                               \
    {                                                                                                                  \
        return GetAttribute(key);                                                                                      \
    }                                                                                                                  \
    void CButtonUI::Setter(LPCTSTR pStrImage)                                                                          \
    {                                                                                                                  \
        KeepAttribute(key, pStrImage != nullptr ? pStrImage : L"");                                                    \
        Invalidate();                                                                                                  \
    }

IMAGE_PROPERTY(GetNormalImage, SetNormalImage, L"normalimage")
IMAGE_PROPERTY(GetHotImage, SetHotImage, L"hotimage")
IMAGE_PROPERTY(GetPushedImage, SetPushedImage, L"pushedimage")
IMAGE_PROPERTY(GetFocusedImage, SetFocusedImage, L"focusedimage")
IMAGE_PROPERTY(GetDisabledImage, SetDisabledImage, L"disabledimage")

} // namespace DuiLib
