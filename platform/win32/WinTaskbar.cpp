/*
 * Keeps taskbar progress per window in a process-wide map instead of showing it, so tests can read
 * back what the program set. Win32CreateTaskbarList hands out a reference-counted ITaskbarList3
 * whose setters write into that map under one lock; Win32TaskbarProgress reads an entry, and
 * Win32SetTaskbarAvailable switches creation on or off and clears every entry.
 */
#include "WinTaskbar.h"

#include <atomic>
#include <map>
#include <mutex>

const GUID CLSID_TaskbarList = {0x56FDF344u, 0xFD6Du, 0x11D0u, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
const GUID IID_ITaskbarList3 = {0xEA1AFB91u, 0x9E28u, 0x4B86u, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};
static const GUID kIidUnknown = {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// A window's entry appears at its first setter call and starts with no progress.
struct Progress {
    TBPFLAG state = TBPF_NOPROGRESS;
    ULONGLONG completed = 0;
    ULONGLONG total = 0;
};

std::mutex& TaskbarLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<HWND, Progress>& Buttons()
{
    static auto* buttons = new std::map<HWND, Progress>;
    return *buttons;
}

// While false, creation fails as if the class were not registered.
std::atomic<bool> g_available{true};

class CTaskbarList final : public ITaskbarList3 {
public:
    // Answers for ITaskbarList3 and IUnknown, adding a reference for the caller; any other
    // interface leaves *object null.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_INVALIDARG;
        if (IsEqualGUID(iid, IID_ITaskbarList3) || IsEqualGUID(iid, kIidUnknown)) {
            AddRef();
            *object = static_cast<ITaskbarList3*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    // The count starts at 1, and the object deletes itself when it reaches 0.
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT HrInit() override { return S_OK; }
    // An indeterminate state also turns normal; any other state set before is kept and only the
    // numbers change.
    HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override
    {
        if (hwnd == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(TaskbarLock());
        Progress& progress = Buttons()[hwnd];
        progress.completed = completed;
        progress.total = total;
        // Windows shows a value as normal progress when no state was set before.
        if (progress.state == TBPF_NOPROGRESS || progress.state == TBPF_INDETERMINATE) {
            progress.state = TBPF_NORMAL;
        }
        return S_OK;
    }
    HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) override
    {
        if (hwnd == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(TaskbarLock());
        Progress& progress = Buttons()[hwnd];
        progress.state = flags;
        // Clearing progress zeroes the numbers, so a later read shows no stale values.
        if (flags == TBPF_NOPROGRESS) progress.completed = progress.total = 0;
        return S_OK;
    }

private:
    // Private, so only Release can destroy the object.
    ~CTaskbarList() = default;
    std::atomic<ULONG> m_refs{1};
};

} // namespace

HRESULT Win32CreateTaskbarList(REFIID iid, LPVOID* object)
{
    if (!g_available.load()) return REGDB_E_CLASSNOTREG;
    auto* list = new CTaskbarList;
    // QueryInterface adds a reference and Release drops the initial one, leaving the caller the
    // only reference; for an unknown iid the count reaches 0 and the object is freed.
    HRESULT hr = list->QueryInterface(iid, object);
    list->Release();
    return hr;
}

// False for a window that no setter has touched since the last clear.
bool Win32TaskbarProgress(HWND hwnd, TBPFLAG* state, ULONGLONG* completed, ULONGLONG* total)
{
    std::lock_guard<std::mutex> lock(TaskbarLock());
    auto it = Buttons().find(hwnd);
    if (it == Buttons().end()) return false;
    if (state != nullptr) *state = it->second.state;
    if (completed != nullptr) *completed = it->second.completed;
    if (total != nullptr) *total = it->second.total;
    return true;
}

// Clearing on every switch starts each test with no recorded progress.
void Win32SetTaskbarAvailable(bool available)
{
    g_available.store(available);
    std::lock_guard<std::mutex> lock(TaskbarLock());
    Buttons().clear();
}
