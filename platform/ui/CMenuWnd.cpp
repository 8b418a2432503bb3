/*
 * Pop-up menu windows built from a layout string. Each CMenuWnd joins a per-thread list on
 * construction and leaves it on destruction, which lets DestroyMenu tear down every open menu of
 * the thread. Init stores owner, layout and anchor, creates a zero-sized pop-up owned by the main
 * window, then ResizeMenu sizes it to its items and places it by the alignment flags. WM_CREATE
 * builds the layout into the window's own paint manager, whose notifications are forwarded to the
 * main window's manager.
 */
#include "CMenuWnd.h"

#include "CDialogBuilder.h"

#include <algorithm>

namespace DuiLib {

namespace {

// Per thread, so DestroyMenu never sees menus created on another thread.
thread_local std::vector<CMenuWnd*> t_menus;

CControlUI* FindMenu(CControlUI* control, LPVOID)
{
    return control->GetInterface(L"Menu") != nullptr ? control : nullptr;
}

} // namespace

LPCTSTR CMenuUI::GetClass() const
{
    return L"MenuUI";
}

LPVOID CMenuUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"Menu")) return this;
    return CListUI::GetInterface(pstrName);
}

LPCTSTR CMenuElementUI::GetClass() const
{
    return L"MenuElementUI";
}

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName)
{
    if (SameName(pstrName, L"MenuElement")) return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

CMenuWnd::CMenuWnd()
{
    t_menus.push_back(this);
}

CMenuWnd::~CMenuWnd()
{
    // Removes every occurrence of this window from the list.
    t_menus.erase(std::remove(t_menus.begin(), t_menus.end(), this), t_menus.end());
}

void CMenuWnd::Init(CMenuElementUI* pOwner, LPCTSTR xml, POINT point, CPaintManagerUI* pMainPaintManager,
                    DWORD dwAlignment)
{
    m_pOwner = pOwner;
    m_sXml = xml != nullptr ? xml : L"";
    m_BasedPoint = point;
    m_pMainManager = pMainPaintManager;
    m_dwAlignment = dwAlignment;
    // Without a main manager the pop-up has no owner window, so a mouse-leave is not posted
    // anywhere.
    HWND owner = pMainPaintManager != nullptr ? pMainPaintManager->GetPaintWindow() : nullptr;
    Create(owner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, 0, 0);
    // Runs after Create because it needs the menu that WM_CREATE attaches; the window was created
    // with size 0.
    ResizeMenu();
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
}

CMenuUI* CMenuWnd::GetMenuUI()
{
    CControlUI* root = m_pm.GetRoot();
    if (root == nullptr) return nullptr;
    // The root itself is checked first; null when the layout holds no control answering "Menu".
    return static_cast<CMenuUI*>(root->FindControl(FindMenu, nullptr, UIFIND_ALL | UIFIND_ME_FIRST));
}

CPaintManagerUI* CMenuWnd::GetPaintManager()
{
    return &m_pm;
}

void CMenuWnd::ResizeMenu()
{
    CMenuUI* menu = GetMenuUI();
    if (menu == nullptr || !::IsWindow(m_hWnd)) return;
    RECT inset = menu->GetInset();
    LONG width = menu->GetFixedWidth(), height = menu->GetFixedHeight();
    // Example: a fixed width and height of 0, two visible items 100 and 120 wide and 24 high with
    // no padding, child padding 2 and an inset of 1 on each side give a width of 122 and a height
    // of 52.
    if (width == 0 || height == 0) {
        LONG contentWidth = 0, contentHeight = 0;
        int visible = 0;
        for (int i = 0; i < menu->GetCount(); ++i) {
            CControlUI* item = menu->GetItemAt(i);
            if (!item->IsVisible()) continue;
            SIZE sz = item->EstimateSize(SIZE{9999, 9999});
            RECT pad = item->GetPadding();
            contentWidth = std::max<LONG>(contentWidth, sz.cx + pad.left + pad.right);
            // Child padding is added only between visible items, not before the first.
            contentHeight += sz.cy + pad.top + pad.bottom + (visible > 0 ? menu->GetChildPadding() : 0);
            ++visible;
        }
        if (width == 0) width = contentWidth + inset.left + inset.right;
        if (height == 0) height = contentHeight + inset.top + inset.bottom;
    }
    // Right makes the point the right edge and Bottom the bottom edge; without them the menu grows
    // right and down from the point.
    LONG x = (m_dwAlignment & eMenuAlignment_Right) != 0 ? m_BasedPoint.x - width : m_BasedPoint.x;
    LONG y = (m_dwAlignment & eMenuAlignment_Bottom) != 0 ? m_BasedPoint.y - height : m_BasedPoint.y;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    m_pm.UpdateLayout();
}

void CMenuWnd::SetBasedPoint(POINT point, DWORD dwAlignment)
{
    m_BasedPoint = point;
    m_dwAlignment = dwAlignment;
}

void CMenuWnd::Close(UINT nRet)
{
    // Set before the base close so code reached during the close already sees IsClosing true.
    m_bClosing = true;
    CWindowWnd::Close(nRet);
}

bool CMenuWnd::IsClosing() const
{
    return m_bClosing;
}

void CMenuWnd::SetClosing(bool bClosing)
{
    m_bClosing = bClosing;
}

void CMenuWnd::DestroyMenu()
{
    // A copy is walked so that windows leaving the list while they are destroyed do not disturb
    // the loop.
    std::vector<CMenuWnd*> menus = t_menus;
    for (CMenuWnd* menu : menus) {
        if (::IsWindow(menu->m_hWnd)) ::DestroyWindow(menu->m_hWnd);
    }
}

void CMenuWnd::Notify(TNotifyUI& msg)
{
    if (m_pMainManager != nullptr) m_pMainManager->SendNotify(msg);
}

LPCTSTR CMenuWnd::GetWindowClassName() const
{
    return L"DuiMenuWnd";
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE: {
        // Builds and attaches the layout, then registers this window for the notifications of its
        // controls.
        m_pm.Init(m_hWnd);
        CDialogBuilder builder;
        CControlUI* root = builder.Create(m_sXml.c_str(), nullptr, nullptr, &m_pm);
        if (root != nullptr) m_pm.AttachDialog(root);
        m_pm.AddNotifier(this);
        // Returns without passing WM_CREATE to the paint manager.
        return 0;
    }
    case WM_KILLFOCUS:
        // Losing the focus closes the menu; the message still reaches the paint manager below.
        Close();
        break;
    case WM_MOUSELEAVE: {
        HWND owner = ::GetWindowOwner(m_hWnd);
        if (owner != nullptr) ::PostMessageW(owner, UIMSG_MENU_MOUSELEAVE, wParam, lParam);
        break;
    }
    case WM_DESTROY:
        // The notifier and the timers are dropped before the paint manager handles WM_DESTROY.
        m_pm.RemoveNotifier(this);
        m_pm.RemoveAllTimers();
        break;
    default:
        break;
    }
    LRESULT result = 0;
    // The paint manager sees each message first; what it leaves goes to the base window.
    if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

} // namespace DuiLib
