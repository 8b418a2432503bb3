/*
 * Implements events, mutexes and critical sections on top of a per-process handle table. Named
 * objects are found again through a name map that holds weak references, so a name lives only as
 * long as some handle to it. Named mutexes also reach other processes through two lock files per
 * name in the runtime folder: a shared lock on the .exists file marks an open handle, and an
 * exclusive lock on the .owner file marks ownership. Event and mutex state changes under the wait
 * mutex, and setting an event or releasing a mutex then wakes waiters. Critical sections are
 * recursive mutexes kept behind an opaque pointer.
 */
#include "WinSync.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinHandle.h"
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Kernel thread id, which differs for each live thread; mutex ownership is keyed on it, and 0
// stands for no owner.
DWORD CurrentTid()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

// With manual false, one successful acquire clears the signal, so one waiter gets through per
// SetEvent; a manual-reset event stays signalled until ResetEvent.
class CWin32Event : public CWin32Object {
public:
    bool manual = false;
    bool signaled = false;
    bool IsWaitable() const override { return true; }
    bool TryAcquire() override
    {
        if (!signaled) return false;
        if (!manual) signaled = false;
        return true;
    }
};

// One per name in this process; the lock file carries the name to other processes.
class CWin32Mutex : public CWin32Object {
public:
    // Closing the descriptors drops both file locks, so other processes stop seeing the name as
    // open or owned once the last handle here goes.
    ~CWin32Mutex() override
    {
        if (existFd >= 0) close(existFd);
        if (ownFd >= 0) close(ownFd);
    }
    // Thread that owns the mutex and how many times it acquired it; both are 0 while unowned.
    DWORD owner = 0;
    int recursion = 0;
    int existFd = -1; // shared lock held while any handle here is open
    int ownFd = -1;   // exclusive lock held while a thread here owns the mutex
    std::string name;
    bool IsWaitable() const override { return true; }
    // Named mutexes ask to be polled: their owner may be in another process, whose release only
    // unlocks the owner file.
    bool NeedsPolling() const override { return ownFd >= 0; }
    bool TryAcquire() override
    {
        DWORD me = CurrentTid();
        // Re-entry by the owner only counts up: after two acquires by one thread, two ReleaseMutex
        // calls are needed before the file lock is dropped.
        if (recursion > 0 && owner == me) {
            ++recursion;
            return true;
        }
        if (recursion > 0) return false;
        // While another process holds the exclusive lock this fails at once instead of blocking,
        // so the caller can try again.
        if (ownFd >= 0 && flock(ownFd, LOCK_EX | LOCK_NB) != 0) return false;
        owner = me;
        recursion = 1;
        return true;
    }
    bool Release()
    {
        // Only the owning thread may release; any other thread, or a call on an unowned mutex,
        // fails.
        if (recursion == 0 || owner != CurrentTid()) return false;
        if (--recursion == 0) {
            owner = 0;
            if (ownFd >= 0) flock(ownFd, LOCK_UN);
        }
        return true;
    }
};

struct CNamedObjects {
    std::mutex mutex;
    // Keys carry an "event:" or "mutex:" prefix, so an event and a mutex may share a name. Once
    // the last handle closes, lock() yields null and the next create puts a fresh object under the
    // same key.
    std::map<std::wstring, std::weak_ptr<CWin32Object>> byName;
};
// Allocated on first use and never destroyed, so it stays usable while the process exits.
CNamedObjects& Named()
{
    static CNamedObjects* n = new CNamedObjects;
    return *n;
}

} // namespace

// Example: L"Global\App 1" becomes "Global%5CApp%201"; '%' itself is escaped too.
std::string Win32SafeNameElement(const std::wstring& name)
{
    std::string out;
    for (unsigned char c : Win32ToUtf8(name)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out.push_back(static_cast<char>(c));
        else {
            // Room for '%', two hex digits and the terminator.
            char hex[4];
            snprintf(hex, sizeof(hex), "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

namespace {

struct CRuntimeFolderState {
    std::mutex lock;
    bool known = false;
    std::string folder;
};

// Made on first use and never destroyed: threads that outlive main still ask for it.
CRuntimeFolderState& RuntimeFolderState()
{
    static auto* state = new CRuntimeFolderState;
    return *state;
}

} // namespace

// The first call fixes the folder, and later calls return the same string; the pointer stays valid
// until the first call after Win32ForgetRuntimeFolder.
const char* Win32RuntimeFolder()
{
    CRuntimeFolderState& state = RuntimeFolderState();
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.known) {
        const char* env = std::getenv("LAUNCHER_RUNTIME_DIR");
        std::string base = env && *env ? env : "";
        if (base.empty()) {
            const char* xdg = std::getenv("XDG_RUNTIME_DIR");
            // Without XDG_RUNTIME_DIR the folder is per user under /tmp, e.g. /tmp/launcher-1000
            // for uid 1000.
            base = xdg && *xdg ? std::string(xdg) + "/launcher" : "/tmp/launcher-" + std::to_string(getuid());
        }
        // The result is not checked: an existing folder is the usual case, and any other failure
        // shows when CreateMutexW cannot open its lock files.
        mkdir(base.c_str(), 0700);
        state.folder = base;
        state.known = true;
    }
    return state.folder.c_str();
}

void Win32ForgetRuntimeFolder()
{
    CRuntimeFolderState& state = RuntimeFolderState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.known = false;
}

// A name held by a live event returns a new handle to that event with ERROR_ALREADY_EXISTS, and
// manualReset and initialState are then ignored; an expired or unknown name makes a new event.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    CNamedObjects& n = Named();
    std::lock_guard<std::mutex> lock(n.mutex);
    if (name && *name) {
        auto it = n.byName.find(std::wstring(L"event:") + name);
        if (it != n.byName.end()) {
            if (auto existing = std::dynamic_pointer_cast<CWin32Event>(it->second.lock())) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return Win32MakeHandle(existing);
            }
        }
    }
    auto ev = std::make_shared<CWin32Event>();
    ev->manual = manualReset != FALSE;
    ev->signaled = initialState != FALSE;
    if (name && *name) n.byName[std::wstring(L"event:") + name] = ev;
    SetLastError(ERROR_SUCCESS);
    return Win32MakeHandle(ev);
}

// The flag changes under the wait mutex so it cannot interleave with a waiter's check; waiters are
// woken only after that lock is dropped.
BOOL SetEvent(HANDLE event)
{
    auto ev = Win32LookupHandleAs<CWin32Event>(event);
    if (!ev) return FALSE;
    {
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        ev->signaled = true;
    }
    Win32NotifyWaiters();
    return TRUE;
}

// No notification: clearing the signal never lets a waiter through.
BOOL ResetEvent(HANDLE event)
{
    auto ev = Win32LookupHandleAs<CWin32Event>(event);
    if (!ev) return FALSE;
    std::lock_guard<std::mutex> lock(Win32WaitMutex());
    ev->signaled = false;
    return TRUE;
}

// A name live in this process reuses its object, so one process never takes flock twice on the
// same files. Otherwise the lock files decide: if another process holds a shared lock on .exists,
// the exclusive attempt fails and existed becomes true.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    std::shared_ptr<CWin32Mutex> mutex;
    bool existed = false;
    if (name && *name) {
        CNamedObjects& n = Named();
        std::lock_guard<std::mutex> lock(n.mutex);
        std::wstring key = std::wstring(L"mutex:") + name;
        auto it = n.byName.find(key);
        if (it != n.byName.end()) mutex = std::dynamic_pointer_cast<CWin32Mutex>(it->second.lock());
        if (mutex) {
            existed = true;
        } else {
            mutex = std::make_shared<CWin32Mutex>();
            mutex->name = Win32ToUtf8(name);
            std::string base = std::string(Win32RuntimeFolder()) + "/mutex." + Win32SafeNameElement(name);
            mutex->existFd = open((base + ".exists").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            mutex->ownFd = open((base + ".owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (mutex->existFd < 0 || mutex->ownFd < 0) {
                Win32FailFromErrno();
                return nullptr;
            }
            // Whoever gets the exclusive lock first created the mutex; every
            // holder then keeps a shared lock for as long as its handle is open.
            existed = flock(mutex->existFd, LOCK_EX | LOCK_NB) != 0;
            // Turns the exclusive lock, or the failed attempt, into a shared one; it blocks only
            // while another process is between the same two steps.
            flock(mutex->existFd, LOCK_SH);
            n.byName[key] = mutex;
        }
    } else {
        mutex = std::make_shared<CWin32Mutex>();
    }
    // Only the creator can get initial ownership; a caller that found the mutex existing gets a
    // handle without owning it.
    if (initialOwner && !existed) {
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        mutex->TryAcquire();
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return Win32MakeHandle(mutex);
}

// Succeeds only for a mutex that exists: live in this process, or with its .exists file
// shared-locked elsewhere, seen as a failed exclusive attempt. A free lock taken by that attempt
// is dropped again by closing the descriptor.
HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        CNamedObjects& n = Named();
        std::lock_guard<std::mutex> lock(n.mutex);
        auto it = n.byName.find(std::wstring(L"mutex:") + name);
        if (it != n.byName.end())
            if (auto m = std::dynamic_pointer_cast<CWin32Mutex>(it->second.lock())) return Win32MakeHandle(m);
    }
    std::string path = std::string(Win32RuntimeFolder()) + "/mutex." + Win32SafeNameElement(name) + ".exists";
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    if (!held) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // CreateMutexW finds the name existing and sets ERROR_ALREADY_EXISTS, which is replaced by
    // success here.
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    SetLastError(ERROR_SUCCESS);
    return h;
}

// Waiters are woken only after a successful release; a thread that does not own the mutex gets
// ERROR_NOT_OWNER.
BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = Win32LookupHandleAs<CWin32Mutex>(handle);
    if (!mutex) return FALSE;
    bool ok;
    {
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        ok = mutex->Release();
    }
    if (!ok) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    Win32NotifyWaiters();
    return TRUE;
}

// The recursive mutex lets the owning thread enter again, each enter needing its own leave; cs
// owns it until DeleteCriticalSection.
void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    cs->impl = new std::recursive_mutex;
}

// The spin count has no effect here.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD)
{
    InitializeCriticalSection(cs);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    // impl is cleared so the structure can be initialized again.
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}
