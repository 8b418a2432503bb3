/*
 * Base of every control: it keeps the text, tooltip, visibility, enabled, focus and size fields, a
 * list of attributes as they were set, and links to a paint manager and a parent. Setters change a
 * field and then either repaint the control or ask its parent to lay out again. SetAttribute
 * parses a name and value and routes them to those setters. Events go to DoEvent, which handles
 * focus and passes most others up the parent chain, and repaints are clipped to every ancestor's
 * rectangle before they reach the manager.
 */
#include "CControlUI.h"

#include "CContainerUI.h"
#include "CPaintManagerUI.h"

#include <algorithm>

namespace DuiLib {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    // While the control is still attached, the manager's ReapObjects is given this control before
    // it goes; SetManager does the same on a change of manager.
    if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

CDuiString CControlUI::GetName() const
{
    return m_sName;
}

void CControlUI::SetName(LPCTSTR pstrName)
{
    m_sName = pstrName != nullptr ? pstrName : L"";
    KeepAttribute(L"name", m_sName);
}

LPCTSTR CControlUI::GetClass() const
{
    return L"ControlUI";
}

LPVOID CControlUI::GetInterface(LPCTSTR pstrName)
{
    return SameName(pstrName, L"Control") ? this : nullptr;
}

CPaintManagerUI* CControlUI::GetManager() const
{
    return m_pManager;
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // ReapObjects runs only when the manager actually changes.
    if (m_pManager != nullptr && m_pManager != pManager) m_pManager->ReapObjects(this);
    m_pManager = pManager;
    m_pParent = pParent;
    // Only a control with a parent is initialised here, and Init runs DoInit at most once, however
    // often the control is attached.
    if (bInit && m_pParent != nullptr) Init();
}

CControlUI* CControlUI::GetParent() const
{
    return m_pParent;
}

CDuiString CControlUI::Translate(const CDuiString& text) const
{
    // Only resource text that is not empty goes through the language table; GetTextRaw gives the
    // stored text.
    if (!m_bResourceText || text.empty()) return text;
    return CPaintManagerUI::GetLanguageText(text);
}

CDuiString CControlUI::GetText() const
{
    return Translate(m_sText);
}

CDuiString CControlUI::GetTextRaw() const
{
    return m_sText;
}

void CControlUI::SetText(LPCTSTR pstrText)
{
    CDuiString text = pstrText != nullptr ? pstrText : L"";
    // Setting the same text again keeps the attribute as it is and skips the repaint.
    if (m_sText == text) return;
    m_sText = text;
    KeepAttribute(L"text", m_sText);
    Invalidate();
}

CDuiString CControlUI::GetToolTip() const
{
    CDuiString tip = Translate(m_sToolTip);
    for (size_t pos = tip.find(L"<n>"); pos != CDuiString::npos; pos = tip.find(L"<n>", pos + 2)) {
        // Each "<n>" becomes a line break, and the search resumes past the two new characters:
        // "a<n>b" gives "a\r\nb".
        tip.replace(pos, 3, L"\r\n");
    }
    return tip;
}

void CControlUI::SetToolTip(LPCTSTR pstrText)
{
    m_sToolTip = pstrText != nullptr ? pstrText : L"";
    KeepAttribute(L"tooltip", m_sToolTip);
}

bool CControlUI::IsResourceText() const
{
    return m_bResourceText;
}

void CControlUI::SetResourceText(bool bResource)
{
    m_bResourceText = bResource;
    // The shown text may change with translation, so the control repaints.
    Invalidate();
}

CDuiString CControlUI::GetUserData() const
{
    return m_sUserData;
}

void CControlUI::SetUserData(LPCTSTR pstrText)
{
    m_sUserData = pstrText != nullptr ? pstrText : L"";
    KeepAttribute(L"userdata", m_sUserData);
}

UINT_PTR CControlUI::GetTag() const
{
    return m_pTag;
}

void CControlUI::SetTag(UINT_PTR pTag)
{
    m_pTag = pTag;
}

bool CControlUI::IsVisible() const
{
    // A control shows only when both its own flag and the one inherited from its containers are
    // set.
    return m_bVisible && m_bInternVisible;
}

void CControlUI::SetVisible(bool bVisible)
{
    if (m_bVisible == bVisible) return;
    bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    // A focused control that hides gives up the focus.
    if (m_bFocused && !bVisible && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
    // The parent lays out again only when the effective visibility changed; hiding a child of a
    // hidden container only flips the flag.
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible)
{
    m_bInternVisible = bVisible;
    // Containers call this for their children; it lays nothing out.
    if (!bVisible && m_bFocused && m_pManager != nullptr) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const
{
    return m_bEnabled;
}

void CControlUI::SetEnabled(bool bEnable)
{
    if (m_bEnabled == bEnable) return;
    m_bEnabled = bEnable;
    Invalidate();
}

bool CControlUI::IsMouseEnabled() const
{
    return m_bMouseEnabled;
}

void CControlUI::SetMouseEnabled(bool bEnable)
{
    m_bMouseEnabled = bEnable;
}

bool CControlUI::IsKeyboardEnabled() const
{
    return m_bKeyboardEnabled;
}

void CControlUI::SetKeyboardEnabled(bool bEnable)
{
    m_bKeyboardEnabled = bEnable;
}

bool CControlUI::IsFocused() const
{
    return m_bFocused;
}

void CControlUI::SetFocus()
{
    if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

bool CControlUI::IsFloat() const
{
    return m_bFloat;
}

void CControlUI::SetFloat(bool bFloat)
{
    if (m_bFloat == bFloat) return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

bool CControlUI::Activate()
{
    // The base only reports whether the control could act: it must be visible and enabled.
    return IsVisible() && IsEnabled();
}

const RECT& CControlUI::GetPos() const
{
    return m_rcItem;
}

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate)
{
    // An inverted rectangle collapses to zero width or height: left 10 and right 5 become 10 and
    // 10.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    RECT old = m_rcItem;
    bool moved = old.left != rc.left || old.top != rc.top || old.right != rc.right || old.bottom != rc.bottom;
    // What the control leaves is repainted too, so that a moved control leaves no trace.
    if (moved) InvalidateArea(old);
    m_rcItem = rc;
    // Setting a position satisfies any pending layout request for this control.
    m_bUpdateNeeded = false;
    // A moved control repaints even when the caller asked for no invalidation.
    if (bNeedInvalidate || moved) Invalidate();
}

int CControlUI::GetWidth() const
{
    return m_rcItem.right - m_rcItem.left;
}

int CControlUI::GetHeight() const
{
    return m_rcItem.bottom - m_rcItem.top;
}

int CControlUI::GetX() const
{
    return m_rcItem.left;
}

int CControlUI::GetY() const
{
    return m_rcItem.top;
}

RECT CControlUI::GetPadding() const
{
    // Padding is stored unscaled and is scaled on reading when there is a manager.
    if (m_pManager == nullptr) return m_rcPadding;
    return RECT{m_pManager->ScaleValue(m_rcPadding.left), m_pManager->ScaleValue(m_rcPadding.top),
                m_pManager->ScaleValue(m_rcPadding.right), m_pManager->ScaleValue(m_rcPadding.bottom)};
}

void CControlUI::SetPadding(RECT rcPadding)
{
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}

RECT CControlUI::GetFloatPos() const
{
    if (m_pManager == nullptr) return m_rcFloatPos;
    return RECT{m_pManager->ScaleValue(m_rcFloatPos.left), m_pManager->ScaleValue(m_rcFloatPos.top),
                m_pManager->ScaleValue(m_rcFloatPos.right), m_pManager->ScaleValue(m_rcFloatPos.bottom)};
}

void CControlUI::SetFloatPos(RECT rc)
{
    m_rcFloatPos = rc;
    // The float position also sets the fixed size: 10,10,50,30 gives 40 by 20.
    m_cxyFixed.cx = rc.right - rc.left;
    m_cxyFixed.cy = rc.bottom - rc.top;
    NeedParentUpdate();
}

// Reads stored sizes scaled by the manager, or as stored when there is no manager.
#define SCALED(v) (m_pManager != nullptr ? m_pManager->ScaleValue(v) : (v))

int CControlUI::GetFixedWidth() const
{
    return SCALED(m_cxyFixed.cx);
}

void CControlUI::SetFixedWidth(int cx)
{
    // Negative sizes are ignored. A size of 0 is kept and, when EstimateSize returns it, lets a
    // container fill the room.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    KeepAttribute(L"width", std::to_wstring(cx));
    NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const
{
    return SCALED(m_cxyFixed.cy);
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    KeepAttribute(L"height", std::to_wstring(cy));
    NeedParentUpdate();
}

int CControlUI::GetMinWidth() const
{
    return SCALED(m_cxyMin.cx);
}

void CControlUI::SetMinWidth(int cx)
{
    if (cx < 0) return;
    m_cxyMin.cx = cx;
    KeepAttribute(L"minwidth", std::to_wstring(cx));
    NeedParentUpdate();
}

int CControlUI::GetMaxWidth() const
{
    return SCALED(m_cxyMax.cx);
}

void CControlUI::SetMaxWidth(int cx)
{
    if (cx < 0) return;
    m_cxyMax.cx = cx;
    KeepAttribute(L"maxwidth", std::to_wstring(cx));
    NeedParentUpdate();
}

int CControlUI::GetMinHeight() const
{
    return SCALED(m_cxyMin.cy);
}

void CControlUI::SetMinHeight(int cy)
{
    if (cy < 0) return;
    m_cxyMin.cy = cy;
    KeepAttribute(L"minheight", std::to_wstring(cy));
    NeedParentUpdate();
}

int CControlUI::GetMaxHeight() const
{
    return SCALED(m_cxyMax.cy);
}

void CControlUI::SetMaxHeight(int cy)
{
    if (cy < 0) return;
    m_cxyMax.cy = cy;
    KeepAttribute(L"maxheight", std::to_wstring(cy));
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE szAvailable)
{
    // The base size is the fixed size, whatever room is offered; a zero side asks the container to
    // fill that side.
    return SIZE{GetFixedWidth(), GetFixedHeight()};
}

CDuiString CControlUI::GetBkImage() const
{
    return m_sBkImage;
}

void CControlUI::SetBkImage(LPCTSTR pStrImage)
{
    m_sBkImage = pStrImage != nullptr ? pStrImage : L"";
    KeepAttribute(L"bkimage", m_sBkImage);
    Invalidate();
}

DWORD CControlUI::GetBkColor() const
{
    return m_dwBackColor;
}

static CDuiString ColorText(DWORD color)
{
    wchar_t buffer[16];
    // Gives eight uppercase hex digits after '#': 0xFF808080 becomes "#FF808080".
    swprintf(buffer, 16, L"#%08X", static_cast<unsigned>(color));
    return buffer;
}

void CControlUI::SetBkColor(DWORD dwBackColor)
{
    m_dwBackColor = dwBackColor;
    KeepAttribute(L"bkcolor", ColorText(dwBackColor));
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor)
{
    m_dwBorderColor = dwBorderColor;
    KeepAttribute(L"bordercolor", ColorText(dwBorderColor));
    Invalidate();
}

void CControlUI::SetBorderSize(int nSize)
{
    m_nBorderSize = nSize;
    KeepAttribute(L"bordersize", std::to_wstring(nSize));
    Invalidate();
}

void CControlUI::KeepAttribute(const CDuiString& name, const CDuiString& value)
{
    // Names match through SameName. The first match is replaced and a new name is appended, so the
    // list keeps the order in which names were first set.
    for (auto& attribute : m_attributes) {
        if (SameName(attribute.first, name.c_str())) {
            attribute.second = value;
            return;
        }
    }
    m_attributes.emplace_back(name, value);
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue)
{
    CDuiString name = pstrName != nullptr ? pstrName : L"";
    CDuiString value = pstrValue != nullptr ? pstrValue : L"";
    // An empty name is ignored.
    if (name.empty()) return;
    // Every attribute, known or not, is kept first with its raw text, which is how GetAttribute
    // can hand a combo's item colours on to its list. Setters called below may overwrite that text
    // with their own form.
    KeepAttribute(name, value);
    if (SameName(name, L"pos")) {
        SetFloatPos(ParseRect(value));
    } else if (SameName(name, L"float")) {
        SetFloat(ParseBool(value));
    } else if (SameName(name, L"padding")) {
        SetPadding(ParseRect(value));
    } else if (SameName(name, L"bkcolor")) {
        // Colours, border and background image are stored directly, so the kept text stays as
        // written rather than being rewritten in SetBkColor's "#%08X" form.
        m_dwBackColor = ParseColor(value);
    } else if (SameName(name, L"bordercolor")) {
        m_dwBorderColor = ParseColor(value);
    } else if (SameName(name, L"bordersize")) {
        m_nBorderSize = ParseInt(value);
    } else if (SameName(name, L"bkimage")) {
        m_sBkImage = value;
    } else if (SameName(name, L"width")) {
        SetFixedWidth(ParseInt(value));
    } else if (SameName(name, L"height")) {
        SetFixedHeight(ParseInt(value));
    } else if (SameName(name, L"minwidth")) {
        SetMinWidth(ParseInt(value));
    } else if (SameName(name, L"minheight")) {
        SetMinHeight(ParseInt(value));
    } else if (SameName(name, L"maxwidth")) {
        SetMaxWidth(ParseInt(value));
    } else if (SameName(name, L"maxheight")) {
        SetMaxHeight(ParseInt(value));
    } else if (SameName(name, L"name")) {
        SetName(value.c_str());
    } else if (SameName(name, L"text")) {
        SetText(value.c_str());
    } else if (SameName(name, L"tooltip")) {
        SetToolTip(value.c_str());
    } else if (SameName(name, L"userdata")) {
        SetUserData(value.c_str());
    } else if (SameName(name, L"resourcetext")) {
        SetResourceText(ParseBool(value));
    } else if (SameName(name, L"enabled")) {
        SetEnabled(ParseBool(value));
    } else if (SameName(name, L"mouse")) {
        SetMouseEnabled(ParseBool(value));
    } else if (SameName(name, L"keyboard")) {
        SetKeyboardEnabled(ParseBool(value));
    } else if (SameName(name, L"visible")) {
        SetVisible(ParseBool(value));
    } else if (SameName(name, L"style")) {
        // A style names an attribute list held by the manager, which is applied through
        // SetAttribute in turn; with no manager or an unknown style, nothing more happens.
        if (m_pManager != nullptr) {
            CDuiString list = m_pManager->GetStyle(value.c_str());
            if (!list.empty()) ApplyAttributeList(list.c_str());
        }
    }
    // Any attribute may change the control's look (its pictures, colours, fonts).
    Invalidate();
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList)
{
    // Pairs are applied in order, so a later duplicate wins; the method returns this for chaining.
    for (const auto& attribute : ParseAttributeList(pstrList != nullptr ? pstrList : L"")) {
        SetAttribute(attribute.first.c_str(), attribute.second.c_str());
    }
    return this;
}

CDuiString CControlUI::GetAttribute(LPCTSTR pstrName) const
{
    for (const auto& attribute : m_attributes) {
        if (SameName(attribute.first, pstrName)) return attribute.second;
    }
    // An absent attribute reads as empty; HasAttribute tells an absent attribute from one set to
    // empty.
    return CDuiString();
}

bool CControlUI::HasAttribute(LPCTSTR pstrName) const
{
    for (const auto& attribute : m_attributes) {
        if (SameName(attribute.first, pstrName)) return true;
    }
    return false;
}

const CAttributeList& CControlUI::GetAttributes() const
{
    return m_attributes;
}

void CControlUI::Event(TEventUI& event)
{
    // Event is the entry point; subclasses change behaviour through DoEvent.
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        Invalidate();
        return;
    case UIEVENT_TIMER:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        // Timer, mouse enter and mouse leave events stop here and never reach the parent.
        return;
    default:
        // Any other event bubbles up to the parent, so a wheel turned over a child reaches a
        // scrolling container.
        if (m_pParent != nullptr) m_pParent->DoEvent(event);
    }
}

void CControlUI::Invalidate()
{
    InvalidateArea(m_rcItem);
}

void CControlUI::InvalidateArea(const RECT& rc)
{
    // A hidden control still asks for a layout paint but repaints nothing.
    InvalidateShown(rc, IsVisible());
}

void CControlUI::InvalidateShown(const RECT& rc, bool repaint)
{
    if (m_pManager == nullptr) return;
    // Only what the containers above show of it is on the screen. An empty rectangle
    // still asks for the paint that lays a changed tree out.
    RECT shown = rc;
    for (CControlUI* parent = m_pParent; parent != nullptr; parent = parent->GetParent()) {
        const RECT& outer = parent->GetPos();
        // Each ancestor clips the area: a rectangle of 0,0,100,100 inside a parent at
        // 50,50,200,200 leaves 50,50,100,100.
        shown = RECT{std::max(shown.left, outer.left), std::max(shown.top, outer.top),
                     std::min(shown.right, outer.right), std::min(shown.bottom, outer.bottom)};
    }
    if (shown.right > shown.left && shown.bottom > shown.top && repaint) {
        m_pManager->Invalidate(shown);
    } else {
        m_pManager->Invalidate(RECT{0, 0, 0, 0});
    }
}

bool CControlUI::IsUpdateNeeded() const
{
    return m_bUpdateNeeded;
}

void CControlUI::NeedUpdate()
{
    m_bUpdateNeeded = true;
    // The whole control repaints along with the layout request.
    Invalidate();
}

void CControlUI::NeedParentUpdate()
{
    if (m_pParent == nullptr) {
        NeedUpdate();
        return;
    }
    // CContainerUI answers "Container" with itself; any other parent gives null and is updated
    // whole.
    auto* container = static_cast<CContainerUI*>(m_pParent->GetInterface(L"Container"));
    // A scrolling container may change its scroll range and so everything it shows.
    if (container == nullptr || container->IsVScrollBarEnabled() || container->IsHScrollBarEnabled()) {
        m_pParent->NeedUpdate();
        return;
    }
    // The parent lays its items out again, and each item that moves or resizes repaints
    // where it was and where it goes (SetPos); this one repaints its place even when it has
    // just been hidden. The rest of the parent stays on the screen as it is.
    m_pParent->m_bUpdateNeeded = true;
    InvalidateShown(m_rcItem, true);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags)
{
    if ((uFlags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((uFlags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((uFlags & UIFIND_HITTEST) != 0) {
        const POINT& pt = *static_cast<const POINT*>(pData);
        // A control that ignores the mouse is never hit. The left and top edges belong to the
        // control, and the right and bottom edges do not.
        if (!m_bMouseEnabled || pt.x < m_rcItem.left || pt.x >= m_rcItem.right || pt.y < m_rcItem.top ||
            pt.y >= m_rcItem.bottom) {
            return nullptr;
        }
    }
    // Proc decides whether this control is the answer.
    return Proc(this, pData);
}

void CControlUI::Init()
{
    // A second call does nothing; DoInit is the hook for subclasses.
    if (m_bInited) return;
    m_bInited = true;
    DoInit();
}

void CControlUI::DoInit() {}

} // namespace DuiLib
