/*
 * Keeps an in-process table of windows behind one shared lock and gives it Win32-style window
 * calls: class registration, creation, destruction, show state, enable, focus and foreground,
 * parent and owner lookups, text, styles, user data and properties. Each window is a WindowRecord
 * in Windows(), found by handle through Find(), with Lock() held whenever the table or the focus,
 * foreground and z-order globals are touched. Handles carry the creating process id in their upper
 * 32 bits, so calls on another process's handle go to the Remote* functions instead of the table.
 * Messages are sent to window procedures only after the lock is released, because those procedures
 * call back into functions that take the same non-recursive lock.
 */
#include "UiDesktopSeams.h"
#include "WinUserState.h"

#include <atomic>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace uiwin {

namespace {

// A registered class as this table keeps it: only the name and the procedure that each window
// created from it gets a copy of.
struct WindowClass {
    std::wstring name;
    WNDPROC proc = nullptr;
};

// The map is allocated once and never freed, so it stays usable even during static destruction.
// Reads and writes happen under Lock().
std::map<std::wstring, WindowClass>& Classes()
{
    static auto* classes = new std::map<std::wstring, WindowClass>;
    return *classes;
}

// Per-process counter that fills the low 32 bits of every handle made here. It starts at 1 so that
// a handle is never null.
std::atomic<uint32_t> g_nextHandle{1};
// Z-order stamp: a window's stamp is raised on creation, on becoming visible and on being brought
// to the foreground, and a higher stamp means nearer the top in FindWindowW.
uint64_t g_nextZ = 1;
HWND g_focus = nullptr;
HWND g_foreground = nullptr;

// Builds a handle as (pid << 32) | counter. For example, pid 0x1234 with counter 7 gives
// 0x0000123400000007, which IsRemoteHandle sees as local because its upper half equals getpid().
HWND MakeHandle()
{
    uint64_t pid = static_cast<uint64_t>(getpid());
    uint64_t value = (pid << 32) | g_nextHandle.fetch_add(1);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// True only when hwnd is in the local table and was created on the calling thread. Unknown handles
// answer false.
bool OnOwnerThread(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr && rec->thread == std::this_thread::get_id();
}

} // namespace

// The single lock guarding Windows(), Classes(), g_focus, g_foreground and g_nextZ. It is a plain
// std::mutex, so no function may call another lock-taking function while holding it.
std::mutex& Lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<HWND, WindowRecord>& Windows()
{
    static auto* windows = new std::map<HWND, WindowRecord>;
    return *windows;
}

// Caller must hold Lock(). The pointer stays valid only until the record is erased, so it must not
// be kept past the locked block.
WindowRecord* Find(HWND hwnd)
{
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : &it->second;
}

// A null handle is never remote. Any other handle whose upper 32 bits differ from this process id
// is treated as belonging to another process.
bool IsRemoteHandle(HWND hwnd)
{
    uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    return hwnd != nullptr && (value >> 32) != static_cast<uint64_t>(getpid());
}

void SetError(DWORD error)
{
    SetLastError(error);
}

// Focus moves without the lock held: both windows hear of it on their own threads.
HWND MoveFocus(HWND hwnd)
{
    // The lock is released before sending, since the receiving procedures may call GetFocus or
    // SetFocus, which take the lock again. When hwnd already has the focus, nothing is sent and
    // hwnd itself is returned.
    HWND previous;
    {
        std::lock_guard<std::mutex> lock(Lock());
        previous = g_focus;
        if (previous == hwnd) return previous;
        g_focus = hwnd;
    }
    if (previous != nullptr && IsWindow(previous)) {
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    if (hwnd != nullptr && IsWindow(hwnd)) {
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

// The window that takes the focus when hwnd, which has it, is hidden, minimised or
// destroyed: its owner, as on Windows, when that can have it.
HWND FocusHeir(HWND hwnd)
{
    // Null when hwnd is unknown or has no owner (Find(nullptr) finds nothing), and also when the
    // owner is being destroyed, hidden, minimised or disabled.
    HWND owner;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) return nullptr;
        owner = rec->owner;
        WindowRecord* heir = Find(owner);
        if (heir == nullptr || heir->destroying || !heir->visible || heir->iconic || !heir->enabled) return nullptr;
    }
    return owner;
}

} // namespace uiwin

using namespace uiwin;

// Returns the number of registered classes as the atom, so the first class gets 1, the second 2,
// and success is never 0. A missing name or procedure, or a name already registered, returns 0
// with the last error set.
UINT RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Lock());
    auto& classes = Classes();
    if (classes.count(wc->lpszClassName) != 0) {
        SetError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    WindowClass cls;
    cls.name = wc->lpszClassName;
    cls.proc = wc->lpfnWndProc;
    classes[cls.name] = cls;
    return static_cast<UINT>(classes.size());
}

// Stores the record first, then sends WM_NCCREATE and WM_CREATE, then registers top-level windows
// remotely and with the presenter, and shows the window last when WS_VISIBLE was asked for. A
// failure at any step returns null.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (className == nullptr) {
        SetError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    // A parent must be a live window of this process. Remote parents are refused.
    if (parent != nullptr && (!IsWindow(parent) || IsRemoteHandle(parent))) {
        SetError(ERROR_INVALID_WINDOW_HANDLE); // ERROR_INVALID_WINDOW_HANDLE
        return nullptr;
    }
    HWND hwnd = MakeHandle();
    CurrentQueue();
    {
        std::lock_guard<std::mutex> lock(Lock());
        auto cls = Classes().find(className);
        if (cls == Classes().end()) {
            SetError(1407);
            return nullptr;
        }
        WindowRecord rec;
        rec.hwnd = hwnd;
        rec.className = className;
        rec.title = windowName != nullptr ? windowName : L"";
        rec.proc = cls->second.proc;
        // The state bits live in the visible, enabled, iconic and zoomed fields rather than in
        // style. GetWindowLongW folds them back in, and WS_VISIBLE is applied by the ShowWindow
        // call at the end.
        rec.style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        rec.exStyle = exStyle;
        if ((style & WS_CHILD) != 0) {
            rec.parent = parent;
        } else if (parent != nullptr) {
            // The owner of a top-level window is the top-level ancestor of the given parent.
            HWND top = parent;
            // Walks up the parent links to the top. For example, given child C whose parent is
            // top-level T, top ends as T and T becomes the new window's owner.
            for (WindowRecord* p = Find(top); p != nullptr && p->parent != nullptr; p = Find(top)) {
                top = p->parent;
            }
            rec.owner = top;
        }
        // CW_USEDEFAULT maps to 0 in each field. For example, x = CW_USEDEFAULT with width 300
        // gives a rect from left 0 to right 300.
        int left = x == CW_USEDEFAULT ? 0 : x;
        int top = y == CW_USEDEFAULT ? 0 : y;
        int w = width == CW_USEDEFAULT ? 0 : width;
        int h = height == CW_USEDEFAULT ? 0 : height;
        rec.rect = RECT{left, top, left + w, top + h};
        rec.normalRect = rec.rect;
        rec.enabled = (style & WS_DISABLED) == 0;
        rec.thread = std::this_thread::get_id();
        rec.threadId = static_cast<DWORD>(syscall(SYS_gettid));
        rec.zorder = g_nextZ++;
        Windows()[hwnd] = rec;
    }
    CREATESTRUCTW cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(Lock());
        // Re-read under the lock because the record lives in the map. The procedure is then called
        // without the lock held.
        proc = Find(hwnd)->proc;
    }
    // WM_NCCREATE goes straight to the procedure. An answer of 0 rejects the window, which is then
    // destroyed.
    if (!proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may destroy the window itself while handling the message, so liveness is
    // checked after each creation message.
    if (!IsWindow(hwnd)) return nullptr;
    // -1 from WM_CREATE means creation failed. Any other answer lets it go on.
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    bool topLevel;
    {
        std::lock_guard<std::mutex> lock(Lock());
        topLevel = Find(hwnd)->parent == nullptr;
    }
    if (topLevel) RemoteRegister(hwnd);
    if (topLevel) UiPresenterWindowCreated(hwnd);
    if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Only the creating thread may destroy a window. The steps run in this order: mark the record,
// destroy the dependants, hand the focus on, tell the presenter, send WM_DESTROY and WM_NCDESTROY,
// and only then erase the record and unregister remotely.
BOOL DestroyWindow(HWND hwnd)
{
    std::vector<HWND> dependants;
    // Worked out before the lock is taken, because FocusHeir takes the lock itself.
    HWND heir = FocusHeir(hwnd);
    bool hadFocus = false;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (rec->thread != std::this_thread::get_id()) {
            SetError(ERROR_ACCESS_DENIED); // only the owning thread may destroy
            return FALSE;
        }
        // A repeated call during teardown (from a dependant's recursion, or from a procedure
        // handling WM_DESTROY) returns TRUE without doing the work twice.
        if (rec->destroying) return TRUE;
        rec->destroying = true;
        rec->visible = false;
        // Handles are only collected here. They are destroyed after the lock is released, because
        // each recursive DestroyWindow takes the lock.
        for (auto& entry : Windows()) {
            if (entry.second.owner == hwnd || entry.second.parent == hwnd) {
                dependants.push_back(entry.first);
            }
        }
        hadFocus = g_focus == hwnd;
        if (g_focus == hwnd) g_focus = nullptr;
        // The foreground passes to the owner, which is null for an unowned window.
        if (g_foreground == hwnd) g_foreground = rec->owner;
    }
    // Owned and child windows go first, as on Windows.
    for (HWND dependant : dependants) DestroyWindow(dependant);
    // The window is deactivated before it hears of its end: the keys go to its owner again
    // (a drop-down list that closes gives them back to its dialog).
    if (hadFocus && heir != nullptr && GetFocus() == nullptr) MoveFocus(heir);
    // The record still exists while these messages are delivered, so procedures can read their own
    // properties. IsWindow already answers FALSE at this point because destroying is set.
    UiPresenterWindowDestroyed(hwnd);
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    std::string registryFile;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec != nullptr) registryFile = rec->registryFile;
        Windows().erase(hwnd);
    }
    // The registry file name is copied out under the lock so that RemoteUnregister runs without
    // the lock held.
    if (!registryFile.empty()) RemoteUnregister(registryFile);
    return TRUE;
}

// A remote handle counts as a window when its state can be read. A local window being destroyed
// already counts as gone.
BOOL IsWindow(HWND hwnd)
{
    if (hwnd == nullptr) return FALSE;
    if (IsRemoteHandle(hwnd)) return RemoteState(hwnd, nullptr, nullptr, nullptr) ? TRUE : FALSE;
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr && !rec->destroying ? TRUE : FALSE;
}

// Searches top-level windows only, and a null argument matches any value. Among matches, the
// highest z-order wins, which is the window most recently created, shown or brought forward. Other
// processes are asked only when nothing local matches.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    {
        std::lock_guard<std::mutex> lock(Lock());
        const WindowRecord* best = nullptr;
        for (auto& entry : Windows()) {
            const WindowRecord& rec = entry.second;
            if (rec.parent != nullptr || rec.destroying) continue;
            if (className != nullptr && rec.className != className) continue;
            if (windowName != nullptr && rec.title != windowName) continue;
            if (best == nullptr || rec.zorder > best->zorder) best = &rec;
        }
        if (best != nullptr) return best->hwnd;
    }
    return RemoteFind(className, windowName);
}

// Returns whether the window was visible before the call. For a remote window, that is the state
// read before the command is sent. Calls from a thread other than the creating one are run on the
// creating thread.
BOOL ShowWindow(HWND hwnd, int cmd)
{
    if (IsRemoteHandle(hwnd)) {
        bool visible = false;
        if (!RemoteState(hwnd, &visible, nullptr, nullptr)) return FALSE;
        RemoteCommand(hwnd, "show", cmd);
        return visible ? TRUE : FALSE;
    }
    if (!OnOwnerThread(hwnd)) {
        return static_cast<BOOL>(RunOnOwner(hwnd, [hwnd, cmd] { return ShowWindow(hwnd, cmd); }));
    }
    bool wasVisible, wasIconic, nowVisible, nowIconic, activate = false;
    int width, height;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr || rec->destroying) return FALSE;
        wasVisible = rec->visible;
        wasIconic = rec->iconic;
        switch (cmd) {
        case SW_HIDE:
            rec->visible = false;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWNOACTIVATE:
            rec->visible = true;
            // Restoring a minimised window clears only iconic, so a window that was maximised and
            // then minimised comes back maximised. A second restore then returns it to normalRect.
            if (rec->iconic) {
                rec->iconic = false;
            } else if (rec->zoomed) {
                rec->zoomed = false;
                rec->rect = rec->normalRect;
            }
            activate = cmd != SW_SHOWNOACTIVATE;
            break;
        case SW_SHOW:
            rec->visible = true;
            activate = true;
            break;
        case SW_SHOWNA:
            rec->visible = true;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            rec->visible = true;
            rec->iconic = true;
            break;
        case SW_MAXIMIZE:
            rec->visible = true;
            rec->iconic = false;
            // normalRect is saved only on the first maximise, so maximising twice does not
            // overwrite the size it restores to.
            if (!rec->zoomed) {
                rec->normalRect = rec->rect;
                rec->zoomed = true;
                rec->rect = WorkAreaLocked();
            }
            activate = true;
            break;
        default:
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (rec->visible && !wasVisible) rec->zorder = g_nextZ++;
        nowVisible = rec->visible;
        nowIconic = rec->iconic;
        width = rec->rect.right - rec->rect.left;
        height = rec->rect.bottom - rec->rect.top;
        // Only enabled top-level windows take the focus when shown. SW_SHOWNA, SW_HIDE and the
        // minimise commands never activate.
        activate = activate && rec->enabled && rec->parent == nullptr;
    }
    if (nowVisible != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
    if (nowIconic && !wasIconic) SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    if (!nowIconic && wasIconic) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    // A window that hides or minimises while it has the focus hands the focus to FocusHeir, or to
    // nobody.
    if ((!nowVisible || nowIconic) && GetFocus() == hwnd) MoveFocus(FocusHeir(hwnd));
    if (activate) MoveFocus(hwnd);
    if (nowVisible != wasVisible || nowIconic != wasIconic) UiPresenterWindowShown(hwnd);
    RemoteUpdate(hwnd);
    return wasVisible ? TRUE : FALSE;
}

// A window counts as visible only when it and every ancestor up to a top-level window are visible
// and not being destroyed. If the parent chain reaches a handle with no record, the answer is
// FALSE.
BOOL IsWindowVisible(HWND hwnd)
{
    if (IsRemoteHandle(hwnd)) {
        bool visible = false;
        return RemoteState(hwnd, &visible, nullptr, nullptr) && visible ? TRUE : FALSE;
    }
    std::lock_guard<std::mutex> lock(Lock());
    for (WindowRecord* rec = Find(hwnd); rec != nullptr; rec = Find(rec->parent)) {
        if (!rec->visible || rec->destroying) return FALSE;
        if (rec->parent == nullptr) return TRUE;
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    if (IsRemoteHandle(hwnd)) {
        bool iconic = false;
        return RemoteState(hwnd, nullptr, &iconic, nullptr) && iconic ? TRUE : FALSE;
    }
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr && rec->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr && rec->zoomed ? TRUE : FALSE;
}

// Returns TRUE when the window was disabled before the call and FALSE when it was enabled.
// WM_ENABLE is sent only when the state actually changes.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (hwnd == nullptr || IsRemoteHandle(hwnd)) return FALSE;
    if (!OnOwnerThread(hwnd)) {
        return static_cast<BOOL>(RunOnOwner(hwnd, [hwnd, enable] { return EnableWindow(hwnd, enable); }));
    }
    bool wasEnabled;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) return FALSE;
        wasEnabled = rec->enabled;
        rec->enabled = enable != FALSE;
    }
    if (wasEnabled != (enable != FALSE)) SendMessageW(hwnd, WM_ENABLE, enable, 0);
    return wasEnabled ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr && rec->enabled ? TRUE : FALSE;
}

// Raises the window's z-order even when it is hidden. The focus follows only when the window is
// enabled.
BOOL SetForegroundWindow(HWND hwnd)
{
    if (IsRemoteHandle(hwnd)) return RemoteCommand(hwnd, "foreground", 0) ? TRUE : FALSE;
    bool enabled;
    {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr || rec->destroying) return FALSE;
        g_foreground = hwnd;
        rec->zorder = g_nextZ++;
        enabled = rec->enabled;
    }
    if (enabled) MoveFocus(hwnd);
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard<std::mutex> lock(Lock());
    return g_foreground;
}

// A null hwnd is accepted and clears the focus. The previous holder of the focus is returned.
HWND SetFocus(HWND hwnd)
{
    if (hwnd != nullptr && (IsRemoteHandle(hwnd) || !IsWindow(hwnd))) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return MoveFocus(hwnd);
}

HWND GetFocus()
{
    std::lock_guard<std::mutex> lock(Lock());
    return g_focus;
}

HWND GetParent(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return nullptr;
    // A child answers with its parent, and a top-level window answers with its owner.
    return rec->parent != nullptr ? rec->parent : rec->owner;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    // GW_OWNER is the only relation answered. Every other relation gives null.
    if (rec == nullptr || relation != GW_OWNER) return nullptr;
    return rec->owner;
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(Lock());
    // Follows parent links only, never owner links, so an owned top-level window is not a child of
    // its owner.
    for (WindowRecord* rec = Find(hwnd); rec != nullptr && rec->parent != nullptr; rec = Find(rec->parent)) {
        if (rec->parent == parent) return TRUE;
    }
    return FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text)
{
    if (!IsWindow(hwnd) || IsRemoteHandle(hwnd)) return FALSE;
    // The title is stored by whatever the window procedure does with WM_SETTEXT. A null text is
    // sent as an empty string.
    SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L""));
    return TRUE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    std::wstring title;
    if (IsRemoteHandle(hwnd)) {
        if (!RemoteState(hwnd, nullptr, nullptr, &title)) return 0;
    } else {
        std::lock_guard<std::mutex> lock(Lock());
        WindowRecord* rec = Find(hwnd);
        if (rec == nullptr) return 0;
        title = rec->title;
    }
    if (buffer == nullptr || maxCount <= 0) return 0;
    // The result is truncated to fit maxCount with room for the terminator. For example, "Hello"
    // with maxCount 4 copies "Hel", writes a NUL after it and returns 3.
    int n = static_cast<int>(title.size()) < maxCount - 1 ? static_cast<int>(title.size()) : maxCount - 1;
    title.copy(buffer, static_cast<size_t>(n));
    buffer[n] = L'\0';
    return n;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || buffer == nullptr || maxCount <= 0) return 0;
    int n =
        static_cast<int>(rec->className.size()) < maxCount - 1 ? static_cast<int>(rec->className.size()) : maxCount - 1;
    rec->className.copy(buffer, static_cast<size_t>(n));
    buffer[n] = L'\0';
    return n;
}

LONG GetWindowLongW(HWND hwnd, int index)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return 0;
    // Folds the record's state flags back into the style bits, so WS_VISIBLE, WS_DISABLED,
    // WS_MINIMIZE and WS_MAXIMIZE reflect the current state.
    if (index == GWL_STYLE) {
        DWORD style = rec->style;
        if (rec->visible) style |= WS_VISIBLE;
        if (!rec->enabled) style |= WS_DISABLED;
        if (rec->iconic) style |= WS_MINIMIZE;
        if (rec->zoomed) style |= WS_MAXIMIZE;
        return static_cast<LONG>(style);
    }
    if (index == GWL_EXSTYLE) return static_cast<LONG>(rec->exStyle);
    return 0;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return 0;
    DWORD v = static_cast<DWORD>(value);
    if (index == GWL_STYLE) {
        DWORD old = rec->style | (rec->visible ? WS_VISIBLE : 0u) | (rec->enabled ? 0u : WS_DISABLED) |
                    (rec->iconic ? WS_MINIMIZE : 0u) | (rec->zoomed ? WS_MAXIMIZE : 0u);
        LONG previous = static_cast<LONG>(old);
        // The state bits are dropped from the new value, so this call cannot show, hide, enable,
        // minimise or maximise a window. It returns the full previous style, state bits included.
        rec->style = v & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        return previous;
    }
    if (index == GWL_EXSTYLE) {
        LONG previous = static_cast<LONG>(rec->exStyle);
        rec->exStyle = v;
        return previous;
    }
    return 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    // Only GWLP_USERDATA is kept at pointer width. Every other index goes through the LONG
    // versions, and values are cut to LONG on the way in.
    if (index != GWLP_USERDATA) return GetWindowLongW(hwnd, index);
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    return rec != nullptr ? rec->userData : 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    if (index != GWLP_USERDATA) return SetWindowLongW(hwnd, index, static_cast<LONG>(value));
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return 0;
    LONG_PTR previous = rec->userData;
    rec->userData = value;
    return previous;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    uint64_t value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    // The process id is read from the handle's upper 32 bits, even for handles with no local
    // record. The thread id is 0 for any window not in the local table.
    if (processId != nullptr) *processId = hwnd != nullptr ? static_cast<DWORD>(value >> 32) : 0;
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr) return 0;
    return rec->threadId;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || name == nullptr) return FALSE;
    // Setting a name that already exists replaces its data.
    rec->props[name] = data;
    return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || name == nullptr) return nullptr;
    auto it = rec->props.find(name);
    return it == rec->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name)
{
    std::lock_guard<std::mutex> lock(Lock());
    WindowRecord* rec = Find(hwnd);
    if (rec == nullptr || name == nullptr) return nullptr;
    auto it = rec->props.find(name);
    if (it == rec->props.end()) return nullptr;
    HANDLE data = it->second;
    rec->props.erase(it);
    return data;
}
