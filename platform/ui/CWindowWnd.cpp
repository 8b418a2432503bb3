/*
 * Binds a window object to its window through GWLP_USERDATA. The object pointer given at creation
 * is stored at WM_NCCREATE, and WindowProc hands each later message to HandleMessage. At
 * WM_NCDESTROY the binding is dropped before OnFinalMessage runs. Modal loops are tracked per
 * thread: ShowModal lists its window in t_modalWindows and pumps until the window is gone, while
 * WindowProc stores each WM_CLOSE's wParam for a listed window.
 */
#include "CWindowWnd.h"

#include "CPaintManagerUI.h"

#include <map>

namespace DuiLib {

namespace {

thread_local std::vector<HWND> t_modalWindows;
// The wParam of the last WM_CLOSE that reached each modal window, whoever pumped it.
thread_local std::map<HWND, UINT> t_modalResults;

bool IsModal(HWND hwnd)
{
    for (HWND modal : t_modalWindows) {
        if (modal == hwnd) return true;
    }
    return false;
}

} // namespace

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd()
{
    // The binding is removed before DestroyWindow, so the destroy messages go to DefWindowProc
    // rather than to an object whose derived parts are already destroyed, and OnFinalMessage does
    // not run.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
        HWND hwnd = m_hWnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        ::DestroyWindow(hwnd);
    }
}

HWND CWindowWnd::GetHWND() const
{
    return m_hWnd;
}

CWindowWnd::operator HWND() const
{
    return m_hWnd;
}

UINT CWindowWnd::GetClassStyle() const
{
    return 0;
}

bool CWindowWnd::RegisterWindowClass()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = GetClassStyle();
    wc.lpfnWndProc = &CWindowWnd::WindowProc;
    wc.hInstance = CPaintManagerUI::GetInstance();
    wc.lpszClassName = GetWindowClassName();
    // A class that another window object registered before stays as it is.
    ::RegisterClassExW(&wc);
    return true;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc, HMENU hMenu)
{
    // rc is turned into a size: {10, 20, 310, 220} gives 300 by 200 at (10, 20).
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                  hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx, int cy,
                        HMENU hMenu)
{
    if (!RegisterWindowClass()) return nullptr;
    // this travels as the creation parameter, and WindowProc binds it at WM_NCCREATE, so messages
    // sent during creation already reach HandleMessage. The result is nullptr when creation fails.
    m_hWnd = ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                               CPaintManagerUI::GetInstance(), this);
    return m_hWnd;
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus)
{
    if (!::IsWindow(m_hWnd)) return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

const std::vector<HWND>& CWindowWnd::GetModalWindows()
{
    return t_modalWindows;
}

UINT CWindowWnd::ShowModal()
{
    // Kept locally because WindowProc clears m_hWnd when the window goes.
    HWND hwnd = m_hWnd;
    if (!::IsWindow(hwnd)) return 0;
    HWND owner = ::GetWindowOwner(hwnd);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    if (owner != nullptr) ::EnableWindow(owner, FALSE);
    t_modalWindows.push_back(hwnd);
    t_modalResults[hwnd] = 0;
    bool quit = false;
    MSG msg{};
    while (::IsWindow(hwnd)) {
        // With no window filter the loop pumps every window of the thread.
        // CPaintManagerUI::TranslateMessage sees each message first, and a true result keeps the
        // message from being dispatched.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Only this window's entry goes, so enclosing modal loops keep theirs.
    for (auto it = t_modalWindows.begin(); it != t_modalWindows.end(); ++it) {
        if (*it == hwnd) {
            t_modalWindows.erase(it);
            break;
        }
    }
    // 0 unless a WM_CLOSE reached the window while it was listed.
    UINT result = t_modalResults[hwnd];
    t_modalResults.erase(hwnd);
    // Re-enabled here as well, for a window that went without a WM_CLOSE.
    if (owner != nullptr && ::IsWindow(owner)) {
        ::EnableWindow(owner, TRUE);
        ::SetFocus(owner);
    }
    // WM_QUIT ended only this loop, so it is posted again with its exit code and the enclosing
    // loop ends too.
    if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
    return result;
}

void CWindowWnd::Close(UINT nRet)
{
    // The message is posted, so Close returns before the window closes; with no window nothing
    // happens.
    if (!::IsWindow(m_hWnd)) return;
    ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow()
{
    if (!::IsWindow(m_hWnd)) return;
    RECT dialog;
    ::GetWindowRect(m_hWnd, &dialog);
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT center = area;
    HWND owner = ::GetWindowOwner(m_hWnd);
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
    // The window is centred on the owner or the work area, then pushed back inside the work area,
    // right and bottom edges first, so a dialog larger than the area sits at its left and top.
    // With an area of 0 to 1920, an owner at 1700 to 2000 and a dialog 400 wide, x is 1650, moved
    // to 1520.
    LONG w = dialog.right - dialog.left, h = dialog.bottom - dialog.top;
    LONG x = center.left + (center.right - center.left - w) / 2;
    LONG y = center.top + (center.bottom - center.top - h) / 2;
    if (x + w > area.right) x = area.right - w;
    if (x < area.left) x = area.left;
    if (y + h > area.bottom) y = area.bottom - h;
    if (y < area.top) y = area.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes)
{
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, static_cast<LPARAM>(nRes));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, static_cast<LPARAM>(nRes));
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    RECT rc;
    if (!::GetClientRect(m_hWnd, &rc)) return;
    // -1 keeps the current client width or height.
    if (cx != -1) rc.right = cx;
    if (cy != -1) rc.bottom = cy;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND hWnd) {}

LRESULT CWindowWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CWindowWnd* self = nullptr;
    // Before WM_NCCREATE no object is bound and messages go to DefWindowProc.
    if (uMsg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
        self = static_cast<CWindowWnd*>(cs->lpCreateParams);
        if (self != nullptr) {
            self->m_hWnd = hWnd;
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        // A modal loop whose window goes while the loop waits must wake to see it.
        if (uMsg == WM_NCDESTROY && IsModal(hWnd)) ::PostMessageW(nullptr, WM_NULL, 0, 0);
        if (uMsg == WM_CLOSE && IsModal(hWnd)) {
            // Recorded before HandleMessage, whatever it then does, so the last WM_CLOSE gives the
            // result.
            t_modalResults[hWnd] = static_cast<UINT>(wParam);
            // The owner comes back before this window goes, so that it gets the focus.
            HWND owner = ::GetWindowOwner(hWnd);
            if (owner != nullptr) {
                ::EnableWindow(owner, TRUE);
                ::SetFocus(owner);
            }
        }
        // WM_NCDESTROY never reaches HandleMessage: the default handling runs, the binding is
        // removed, and OnFinalMessage runs last, after which self is not touched.
        if (uMsg == WM_NCDESTROY && self != nullptr) {
            LRESULT result = ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            self->m_hWnd = nullptr;
            self->OnFinalMessage(hWnd);
            return result;
        }
    }
    if (self != nullptr) return self->HandleMessage(uMsg, wParam, lParam);
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

} // namespace DuiLib
