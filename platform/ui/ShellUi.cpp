/*
 * Stands in for the shell calls the launcher makes: notification-area icons, icons by resource id,
 * window flashing and the folder picker. Icon records, flash counts and the picker hook live in
 * one process-wide ShellState behind ShellLock, and the recorder readers (UiTrayIcons,
 * UiFlashCount) copy from it under that same lock. Shell_NotifyIconW updates the records first and
 * then, outside the lock, passes the change to the desktop's tray host. SHBrowseForFolderW chooses
 * between the kit's folder chooser and the hook set by UiSetFolderPickerHook, and packs the answer
 * into an ITEMIDLIST that SHGetPathFromIDListW reads back. UiResetRecorders empties the state, the
 * tray host and the clipboard.
 */
#include "ShellUi.h"

#include "UiFolderChooser.h"
#include "UiPresenter.h"
#include "UiRecorders.h"
#include "UiTrayHost.h"
#include "WinUserState.h"

#include <cstdlib>
#include <cwchar>
#include <map>

namespace {

// The tray icons in the order they were added, how many times FlashWindow was called per window,
// and the hook that answers folder pickers; read and written only under ShellLock.
struct ShellState {
    std::vector<UiTrayIconRecord> icons;
    std::map<HWND, int> flashes;
    std::function<bool(const UiFolderPickerRequest&, std::wstring*)> picker;
};

ShellState& State()
{
    // Made on the heap and never destroyed, so calls made during static teardown still find it;
    // the same holds for ShellLock.
    static auto* state = new ShellState;
    return *state;
}

std::mutex& ShellLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

UINT IconResource(HICON icon)
{
    // LoadIconW hands back the resource id itself as the handle, so the low 16 bits give the id
    // again: an icon loaded as 101 is recorded with iconResource 101.
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(icon) & 0xFFFFu);
}

struct PickerContext {
    std::wstring selection;
};

// The context of the AskHook running on this thread, read by PickerProc; AskHook saves and
// restores the previous one, so a nested picker keeps its own.
thread_local PickerContext* t_picker = nullptr;

LRESULT PickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A callback that sends BFFM_SETSELECTIONW, as it may during the BFFM_INITIALIZED call in
    // AskHook, sets the path the hook gets as the current selection; a zero lParam falls through
    // to the default handling.
    if (message == BFFM_SETSELECTIONW && t_picker != nullptr && lParam != 0) {
        t_picker->selection = reinterpret_cast<LPCWSTR>(lParam);
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

constexpr size_t kMaxPathChars = 260;

// In this layer an item list is only a fixed, zero-terminated path buffer.
struct ITEMIDLIST {
    wchar_t path[kMaxPathChars];
};

HICON LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    // Only integer resource ids (high bits zero) are supported; a named resource gives a null
    // icon.
    if (!IS_INTRESOURCE(name)) return nullptr;
    return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name));
}

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data)
{
    if (data == nullptr) return FALSE;
    // The desktop's tray is told outside the lock: it may wait for its own thread.
    UiTrayIconRecord changed{};
    {
        std::lock_guard<std::mutex> lock(ShellLock());
        auto& icons = State().icons;
        auto it = icons.begin();
        for (; it != icons.end(); ++it) {
            if (it->hwnd == data->hWnd && it->id == data->uID) break;
        }
        switch (message) {
        case NIM_ADD: {
            // An icon is keyed by the pair (window, id); adding fails for a pair already recorded
            // or for a window that no longer exists.
            if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
            UiTrayIconRecord record{data->hWnd, data->uID, 0, 0, L""};
            if ((data->uFlags & NIF_MESSAGE) != 0) record.callbackMessage = data->uCallbackMessage;
            if ((data->uFlags & NIF_ICON) != 0) record.iconResource = IconResource(data->hIcon);
            if ((data->uFlags & NIF_TIP) != 0) record.tip = data->szTip;
            icons.push_back(record);
            changed = record;
            break;
        }
        case NIM_MODIFY:
            if (it == icons.end()) return FALSE;
            if ((data->uFlags & NIF_MESSAGE) != 0) it->callbackMessage = data->uCallbackMessage;
            if ((data->uFlags & NIF_ICON) != 0) it->iconResource = IconResource(data->hIcon);
            if ((data->uFlags & NIF_TIP) != 0) it->tip = data->szTip;
            changed = *it;
            break;
        case NIM_DELETE:
            if (it == icons.end()) return FALSE;
            icons.erase(it);
            break;
        default:
            return FALSE;
        }
    }
    // Deletion always tells the host; an add is shown only when a host is wanted, and a change
    // only when the host already shows that icon, using the copy taken under the lock.
    if (message == NIM_DELETE) {
        UiTrayHostRemove(data->hWnd, data->uID);
    } else if (message == NIM_ADD ? UiTrayHostWanted() : UiTrayHostShows(data->hWnd, data->uID)) {
        UiTrayHostShow(changed);
    }
    return TRUE;
}

// False only when the tray host shows this icon but no tray runs on the desktop.
bool UiTrayIconHasHost(HWND hwnd, UINT id)
{
    // Headless, the recorder is the notification area.
    return !UiTrayHostShows(hwnd, id) || UiTrayHostHasTray();
}

std::vector<UiTrayIconRecord> UiTrayIcons()
{
    std::lock_guard<std::mutex> lock(ShellLock());
    return State().icons;
}

BOOL FlashWindow(HWND hwnd, BOOL invert)
{
    if (!IsWindow(hwnd)) return FALSE;
    std::lock_guard<std::mutex> lock(ShellLock());
    // Each call adds one to the window's count, which UiFlashCount reads back.
    ++State().flashes[hwnd];
    return TRUE;
}

int UiFlashCount(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(ShellLock());
    auto it = State().flashes.find(hwnd);
    return it == State().flashes.end() ? 0 : it->second;
}

void UiSetFolderPickerHook(std::function<bool(const UiFolderPickerRequest&, std::wstring*)> hook)
{
    std::lock_guard<std::mutex> lock(ShellLock());
    State().picker = std::move(hook);
}

namespace {

// The chooser when it will be on the desktop (its owner is), or when no test answers;
// headless, the driver's hook answers.
bool UseChooser(HWND owner, bool hooked)
{
    // Without a hook nothing else can answer, so the chooser runs even headless; with an owner it
    // runs only when that owner is presented, without one only when the presenter is on and a
    // desktop opens.
    if (!hooked) return true;
    if (owner != nullptr) return UiIsPresented(owner);
    return UiIsPresenterEnabled() && UiStartDesktop(nullptr) == UiDesktopStart::Opened;
}

bool AskHook(const BROWSEINFOW& info, std::function<bool(const UiFolderPickerRequest&, std::wstring*)> hook,
             std::wstring* chosen)
{
    // A hidden popup stands in for the dialog so the caller's callback has a window to send
    // BFFM_SETSELECTIONW to; later calls find the class already registered.
    static const wchar_t kClass[] = L"UiFolderPicker";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PickerProc;
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    PickerContext context;
    PickerContext* outer = t_picker;
    t_picker = &context;
    HWND picker =
        CreateWindowExW(0, kClass, info.lpszTitle, WS_POPUP, 0, 0, 0, 0, info.hwndOwner, nullptr, nullptr, nullptr);
    // The owner is disabled while the hook answers, as a modal dialog would do, and enabled again
    // only if it was enabled before and still exists.
    bool ownerWasEnabled = info.hwndOwner != nullptr && IsWindowEnabled(info.hwndOwner);
    if (ownerWasEnabled) EnableWindow(info.hwndOwner, FALSE);
    if (info.lpfn != nullptr) info.lpfn(picker, BFFM_INITIALIZED, 0, info.lParam);
    UiFolderPickerRequest request{info.hwndOwner, info.lpszTitle != nullptr ? info.lpszTitle : L"", info.ulFlags,
                                  context.selection};
    // An empty hook counts as a cancelled picker.
    bool ok = hook && hook(request, chosen);
    if (picker != nullptr) DestroyWindow(picker);
    if (ownerWasEnabled && IsWindow(info.hwndOwner)) EnableWindow(info.hwndOwner, TRUE);
    t_picker = outer;
    return ok;
}

} // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info)
{
    if (info == nullptr) return nullptr;
    // The hook is copied under the lock and called outside it, so a hook may call back into this
    // file without blocking on ShellLock.
    std::function<bool(const UiFolderPickerRequest&, std::wstring*)> hook;
    {
        std::lock_guard<std::mutex> lock(ShellLock());
        hook = State().picker;
    }
    std::wstring chosen;
    bool ok = UseChooser(info->hwndOwner, static_cast<bool>(hook)) ? CUiFolderChooser::Run(*info, &chosen)
                                                                   : AskHook(*info, hook, &chosen);
    // An answer counts only if it is non-empty and fits the 260-character buffer with its
    // terminator, that is at most 259 characters.
    ok = ok && !chosen.empty() && chosen.size() < kMaxPathChars;
    if (!ok) return nullptr;
    // calloc zeroes the buffer, so the copy of at most 259 characters stays terminated.
    auto* pidl = static_cast<ITEMIDLIST*>(calloc(1, sizeof(ITEMIDLIST)));
    if (pidl == nullptr) return nullptr;
    wcsncpy(pidl->path, chosen.c_str(), kMaxPathChars - 1);
    if (info->pszDisplayName != nullptr) {
        std::wstring trimmed = chosen;
        while (trimmed.size() > 1 && trimmed.back() == L'\\') trimmed.pop_back();
        size_t slash = trimmed.find_last_of(L'\\');
        std::wstring name = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
        wcsncpy(info->pszDisplayName, name.c_str(), kMaxPathChars - 1);
        info->pszDisplayName[kMaxPathChars - 1] = L'\0';
    }
    return pidl;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path)
{
    if (pidl == nullptr || path == nullptr) return FALSE;
    // Copies at most 259 characters and terminates at index 259, so the caller's buffer must hold
    // 260.
    wcsncpy(path, pidl->path, kMaxPathChars - 1);
    path[kMaxPathChars - 1] = L'\0';
    return TRUE;
}

void UiResetClipboard();

void UiResetRecorders()
{
    {
        std::lock_guard<std::mutex> lock(ShellLock());
        State().icons.clear();
        State().flashes.clear();
        State().picker = nullptr;
    }
    UiTrayHostReset();
    UiResetClipboard();
}
