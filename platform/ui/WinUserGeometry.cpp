/*
 * Keeps the simulated screen (its size, work area and cursor) and answers the geometry calls on
 * the window table: rectangles, coordinate conversion, hit-testing, moving and sizing,
 * invalidation and painting, plus the default window procedure. All of this state is read and
 * written under the shared Lock(). A window's rect is relative to its parent's client area, or to
 * the screen for a top-level window, so Origin builds screen positions by walking up the parent
 * chain. Presenter calls and sent messages happen after the lock is released, and SetWindowPos
 * forwards itself to the window's owning thread when called from any other thread.
 */
#include "UiDesktopSeams.h"
#include "UiHooks.h"
#include "WinUserState.h"

#include <algorithm>

namespace uiwin {
namespace {

// Defaults until UiSetScreen; the work area leaves 40 rows at the bottom of the screen.
int g_screenWidth = 1920;
int g_screenHeight = 1080;
RECT g_workArea{0, 0, 1920, 1040};
POINT g_cursor{0, 0};

// Right and bottom are exclusive: for {0, 0, 100, 50}, the point (100, 10) is outside.
bool Inside(const RECT& rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// Top-left of hwnd's client area on the screen; child windows add up their parents.
bool Origin(HWND hwnd, POINT* origin)
{
    // Caller holds Lock(). The window's own left and top are included, so a child at {10, 20, ...}
    // in a top-level window at {100, 200, ...} gives (110, 220). An unknown hwnd returns false
    // with (0, 0), and a parent missing from the table ends the sum.
    origin->x = 0;
    origin->y = 0;
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return false;
    for (; rec != nullptr; rec = rec->parent != nullptr ? Find(rec->parent) : nullptr) {
        origin->x += rec->rect.left;
        origin->y += rec->rect.top;
    }
    return true;
}

} // namespace

// Caller must already hold Lock().
RECT WorkAreaLocked()
{
    return g_workArea;
}

} // namespace uiwin

using namespace uiwin;

// Only stores the values; no window is sent a message about the change.
void UiSetScreen(int width, int height, const RECT& workArea)
{
    std::lock_guard<std::mutex> lock(Lock());
    g_screenWidth = width;
    g_screenHeight = height;
    g_workArea = workArea;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off, so 0xF032 acts as SC_MAXIMIZE.
        switch (wParam & 0xFFF0u) {
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_CLOSE:
            // Going through WM_CLOSE lets the window procedure refuse the close before this
            // procedure destroys the window.
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A non-client double-click toggles between maximized and restored only for windows whose
        // style has a maximize box.
        if ((static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_MAXIMIZEBOX) != 0) {
            SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        }
        return 0;
    case WM_SETTEXT: {
        {
            // The title is stored under the lock, and the presenter and remote side are told only
            // after it is released. A null lParam sets an empty title.
            std::lock_guard<std::mutex> lock(Lock());
            WindowRecord* rec = Find(hwnd);
            if (rec == nullptr) return FALSE;
            rec->title = lParam != 0 ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        }
        UiPresenterWindowTitle(hwnd);
        RemoteUpdate(hwnd);
        return TRUE;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        // Length in WCHARs, without the terminator.
        return rec != nullptr ? static_cast<LRESULT>(rec->title.size()) : 0;
    }
    case WM_GETTEXT:
        return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_SETICON:
    case WM_GETICON: {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        // wParam is ICON_SMALL or ICON_BIG and picks the slot, while other kinds return 0. Both
        // messages return the slot's previous value.
        if (rec == nullptr || wParam > 1) return 0;
        LPARAM previous = rec->icons[wParam];
        if (message == WM_SETICON) rec->icons[wParam] = lParam;
        return previous;
    }
    default:
        return 0;
    }
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    std::lock_guard<std::mutex> lock(Lock());
    POINT origin;
    WindowRecord* rec = Find(hwnd);
    // Screen coordinates: the origin comes from the parent chain and the size from the window's
    // own rect.
    if (rec == nullptr || rect == nullptr || !Origin(hwnd, &origin)) return FALSE;
    *rect = RECT{origin.x, origin.y, origin.x + rec->rect.right - rec->rect.left,
                 origin.y + rec->rect.bottom - rec->rect.top};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, rec->rect.right - rec->rect.left, rec->rect.bottom - rec->rect.top};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // Remote handles and windows no longer in the table fail here.
    if (IsRemoteHandle(hwnd) || !IsWindow(hwnd)) return FALSE;
    bool ownThread;
    {
        std::lock_guard<std::mutex> lock(Lock());
        ownThread = Find(hwnd)->thread == std::this_thread::get_id();
    }
    // From another thread the whole call runs again on the window's own thread, and its result is
    // returned.
    if (!ownThread) {
        return static_cast<BOOL>(
            RunOnOwner(hwnd, [=] { return SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); }));
    }
    bool resized = false;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        RECT rc = rec->rect;
        // Without SWP_NOMOVE the window moves and keeps its size; without SWP_NOSIZE it takes cx
        // and cy. For {0, 0, 200, 100} with (10, 20, 300, 150) and no flags, the result is {10,
        // 20, 310, 170} and resized is true.
        if ((flags & SWP_NOMOVE) == 0) {
            rc = RECT{x, y, x + rc.right - rc.left, y + rc.bottom - rc.top};
        }
        if ((flags & SWP_NOSIZE) == 0) {
            rc.right = rc.left + cx;
            rc.bottom = rc.top + cy;
        }
        resized = rc.right - rc.left != rec->rect.right - rec->rect.left ||
                  rc.bottom - rc.top != rec->rect.bottom - rec->rect.top;
        rec->rect = rc;
        // normalRect follows only while the window is not maximized, so a maximized window keeps
        // its earlier rect.
        if (!rec->zoomed) rec->normalRect = rc;
        if ((flags & SWP_NOZORDER) == 0) {
            // Only HWND_TOPMOST and HWND_NOTOPMOST have an effect here; any other insertAfter
            // leaves the order alone.
            if (insertAfter == HWND_TOPMOST) rec->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) rec->exStyle &= ~WS_EX_TOPMOST;
        }
        width = rc.right - rc.left;
        height = rc.bottom - rc.top;
    }
    // The presenter and the window procedure are reached outside the lock, since either may call
    // back into these functions.
    UiPresenterWindowMoved(hwnd);
    // WM_SIZE is sent only when the width or height changed, with the width in the low word and
    // the height in the high word.
    if (resized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    }
    if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    // repaint is ignored, and MoveWindow never changes z-order or activation.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    std::lock_guard<std::mutex> lock(Lock());
    POINT origin;
    if (point == nullptr || !Origin(hwnd, &origin)) return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    std::lock_guard<std::mutex> lock(Lock());
    POINT origin;
    if (point == nullptr || !Origin(hwnd, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HWND WindowFromPoint(POINT point)
{
    std::lock_guard<std::mutex> lock(Lock());
    const WindowRecord* best = nullptr;
    // Only visible, non-minimized top-level windows that are not being destroyed are candidates,
    // so a child is never returned. A topmost window beats any other, and among equals the higher
    // zorder wins.
    for (auto& entry : Windows()) {
        const WindowRecord& rec = entry.second;
        if (rec.parent != nullptr || !rec.visible || rec.iconic || rec.destroying) continue;
        if (!Inside(rec.rect, point)) continue;
        bool topmost = (rec.exStyle & WS_EX_TOPMOST) != 0;
        bool bestTopmost = best != nullptr && (best->exStyle & WS_EX_TOPMOST) != 0;
        if (best == nullptr || topmost > bestTopmost || (topmost == bestTopmost && rec.zorder > best->zorder)) {
            best = &rec;
        }
    }
    return best != nullptr ? best->hwnd : nullptr;
}

// WM_PAINT comes when the window's thread has nothing else to do, as on Windows.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || rec->destroying) return FALSE;
    // A null rect marks the whole window and drops the list. Once the whole window is dirty, later
    // rects are ignored, as are empty ones, though both still set needsPaint.
    if (rect == nullptr) {
        rec->dirtyAll = true;
        rec->dirty.clear();
    } else if (!rec->dirtyAll && rect->right > rect->left && rect->bottom > rect->top) {
        // Many small changes become one rectangle around them all.
        if (rec->dirty.size() >= 32) {
            // At 32 stored rects the new one and all of them merge into one bounding box: {0, 0,
            // 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60}.
            RECT all = *rect;
            for (const RECT& r : rec->dirty) {
                all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                           std::max(all.bottom, r.bottom)};
            }
            rec->dirty.assign(1, all);
        } else {
            rec->dirty.push_back(*rect);
        }
    }
    // Only the first invalidation wakes the owner thread's queue; later ones find needsPaint
    // already set.
    if (!rec->needsPaint) {
        rec->needsPaint = true;
        if (ThreadQueue* queue = QueueOf(rec->thread)) queue->cv.notify_all();
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) return FALSE;
        // WM_PAINT is sent at once, and only when a paint is pending. The flag is cleared first,
        // so an invalidation made while painting asks for a new paint.
        if (!rec->needsPaint) return TRUE;
        rec->needsPaint = false;
    }
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

int GetSystemMetrics(int index)
{
    std::lock_guard<std::mutex> lock(Lock());
    if (index == SM_CXSCREEN) return g_screenWidth;
    if (index == SM_CYSCREEN) return g_screenHeight;
    // Every other metric reads as 0.
    return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID value, UINT winIni)
{
    // Only the work area is answered.
    if (action != SPI_GETWORKAREA || value == nullptr) return FALSE;
    std::lock_guard<std::mutex> lock(Lock());
    *static_cast<RECT*>(value) = g_workArea;
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (point == nullptr) return FALSE;
    std::lock_guard<std::mutex> lock(Lock());
    *point = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> lock(Lock());
    g_cursor = POINT{x, y};
    return TRUE;
}
