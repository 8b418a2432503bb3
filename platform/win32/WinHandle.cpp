/*
 * Keeps one process-wide table from opaque handle values to shared kernel objects, and implements
 * creating, looking up, closing, duplicating and waiting on handles over it. Each entry holds its
 * own shared_ptr, so an object lives while any handle, or a waiter's copy, still refers to it.
 * Waits call TryAcquire on the objects under Win32WaitMutex. Between tries they sleep on one
 * shared condition variable that Win32NotifyWaiters wakes after a state change.
 */
#include "WinHandle.h"
#include "WinError.h"
#include <chrono>
#include <unordered_map>
#include <vector>

namespace {

struct CHandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<CWin32Object>> objects;
};

CHandleTable& Table()
{
    static CHandleTable* table = new CHandleTable; // outlives every static destructor
    return *table;
}

std::condition_variable& WaitCondition()
{
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

} // namespace

std::mutex& Win32WaitMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

void Win32NotifyWaiters()
{
    WaitCondition().notify_all();
}

HANDLE Win32MakeHandle(std::shared_ptr<CWin32Object> object)
{
    // A fresh small allocation gives every handle a unique, non-null value.
    HANDLE h = static_cast<HANDLE>(new char);
    CHandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.objects.emplace(h, std::move(object));
    return h;
}

std::shared_ptr<CWin32Object> Win32LookupHandle(HANDLE handle)
{
    CHandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// The entry leaves the table under its lock, but OnHandleClosed runs after that lock is released.
// A callback that looks up or makes handles therefore does not block on the non-recursive table
// mutex.
BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<CWin32Object> object;
    {
        CHandleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.objects.find(handle);
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        t.objects.erase(it);
    }
    // The value is the char allocated in Win32MakeHandle. It is freed only after its entry is
    // gone, so no new handle can receive that address while the old entry still exists.
    delete static_cast<char*>(handle);
    object->OnHandleClosed();
    return TRUE;
}

// Adds a second table entry that shares the same object; closing either handle leaves the other
// valid. The process, access and option arguments are not used.
BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, PHANDLE target, DWORD, BOOL, DWORD)
{
    auto object = Win32LookupHandle(source);
    if (!object || !target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *target = Win32MakeHandle(object);
    return TRUE;
}

// Every handle is resolved before anything is acquired. One invalid or non-waitable handle fails
// the whole call, and no object is acquired.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<CWin32Object>> objects;
    bool polling = false;
    for (DWORD i = 0; i < count; ++i) {
        auto o = Win32LookupHandle(handles[i]);
        if (!o || !o->IsWaitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        polling = polling || o->NeedsPolling();
        objects.push_back(std::move(o));
    }
    using Clock = std::chrono::steady_clock;
    // The deadline is computed even for INFINITE, but only the finite branch reads it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(Win32WaitMutex());
    for (;;) {
        if (waitAll) {
            // Take all or nothing: acquire in order, give nothing back partially
            // since only events and finished threads are waited on together.
            bool all = true;
            for (auto& o : objects) all = all && o->TryAcquire();
            if (all) return WAIT_OBJECT_0;
        } else {
            // Wait-any tries the handles in order, so the lowest index that can be acquired wins:
            // if handles 0 and 2 are both ready, the result is WAIT_OBJECT_0.
            for (DWORD i = 0; i < count; ++i)
                if (objects[i]->TryAcquire()) return WAIT_OBJECT_0 + i;
        }
        if (milliseconds == 0) return WAIT_TIMEOUT;
        // Objects that need polling are checked again every 10 ms; otherwise the wait also wakes
        // once a second without any notification.
        auto slice = polling ? std::chrono::milliseconds(10) : std::chrono::milliseconds(1000);
        if (milliseconds == INFINITE) {
            WaitCondition().wait_for(lock, slice);
        } else {
            auto now = Clock::now();
            if (now >= deadline) return WAIT_TIMEOUT;
            WaitCondition().wait_until(lock, std::min(deadline, now + slice));
        }
    }
}

// A single wait is a one-element wait-any, so success is always WAIT_OBJECT_0.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
