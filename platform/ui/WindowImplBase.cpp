/*
 * Base for skinned windows that routes Win32 messages into a paint manager. On WM_CREATE it builds
 * the control tree from the skin file, and notifications then reach the class's message map.
 * HandleMessage tries, in order, the built-in handlers, HandleCustomMessage, the paint manager and
 * finally CWindowWnd.
 */
#include "WindowImplBase.h"

#include "CDialogBuilder.h"

namespace DuiLib {

// Routes "click" notifications to OnClick. Derived classes that declare their own map can route
// other types.
DUI_BEGIN_MESSAGE_MAP(WindowImplBase, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, WindowImplBase::OnClick)
DUI_END_MESSAGE_MAP()

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::InitWindow() {}

// Undoes the registrations that OnCreate made with the paint manager and stops its timers.
void WindowImplBase::OnFinalMessage(HWND hWnd)
{
    m_pm.RemovePreMessageFilter(this);
    m_pm.RemoveNotifier(this);
    m_pm.RemoveAllTimers();
}

void WindowImplBase::Notify(TNotifyUI& msg)
{
    NotifyPump(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {}

CPaintManagerUI* WindowImplBase::GetPaintManager()
{
    return &m_pm;
}

CControlUI* WindowImplBase::CreateControl(LPCTSTR pstrClass)
{
    return nullptr;
}

LPCTSTR WindowImplBase::QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType)
{
    return nullptr;
}

LPCTSTR WindowImplBase::GetManagerName()
{
    return nullptr;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam)
{
    // Escape is consumed by closing the window. Return answers FALSE, so it passes on to whatever
    // else handles the key.
    if (wParam == VK_ESCAPE) {
        Close();
        return TRUE;
    }
    return FALSE;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Runs as a pre-message filter, ahead of the paint manager. A key is marked handled only when
    // ResponseDefaultKeyEvent answers non-zero.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        LRESULT result = ResponseDefaultKeyEvent(wParam);
        if (result != 0) bHandled = true;
        return result;
    }
    return 0;
}

LRESULT WindowImplBase::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    // The manager is initialised before the builder runs, because controls are created against
    // &m_pm and it must already know its window.
    m_pm.Init(m_hWnd, GetManagerName());
    m_pm.AddPreMessageFilter(this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile().c_str(), nullptr, this, &m_pm);
    m_buildErrors = builder.GetErrors();
    // Without its layout the window still opens, empty, as when the skin is missing.
    if (root != nullptr) m_pm.AttachDialog(root);
    // The notifier is added after the tree is attached. The size comes from the layout and is
    // applied only when both sides are positive. InitWindow runs last, once the controls exist.
    m_pm.AddNotifier(this);
    SIZE size = m_pm.GetInitSize();
    if (size.cx > 0 && size.cy > 0) ResizeClient(size.cx, size.cy);
    InitWindow();
    // Leaves bHandled TRUE, so WM_CREATE answers 0 and creation goes on.
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    return 0;
}

// Each built-in handler, except OnCreate, clears handled by default, so those messages fall
// through to the later stages unless a derived override keeps them.
LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    BOOL handled = TRUE;
    switch (uMsg) {
    case WM_CREATE:
        result = OnCreate(uMsg, wParam, lParam, handled);
        break;
    case WM_CLOSE:
        result = OnClose(uMsg, wParam, lParam, handled);
        break;
    case WM_DESTROY:
        result = OnDestroy(uMsg, wParam, lParam, handled);
        break;
    case WM_SIZE:
        result = OnSize(uMsg, wParam, lParam, handled);
        break;
    case WM_MOUSEMOVE:
        result = OnMouseMove(uMsg, wParam, lParam, handled);
        break;
    default:
        handled = FALSE;
        break;
    }
    if (handled) return result;
    result = HandleCustomMessage(uMsg, wParam, lParam, handled);
    if (handled) return result;
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

CDuiString WindowImplBase::GetBuildErrors() const
{
    return m_buildErrors;
}

} // namespace DuiLib
