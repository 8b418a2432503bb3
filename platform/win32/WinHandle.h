#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include "WinTypes.h"

// A kernel object of the layer. A HANDLE names one reference to it.
class CWin32Object {
public:
    virtual ~CWin32Object() = default;
    // Waitable objects answer whether a wait on them is satisfied now, taking
    // what a satisfied wait takes (an auto-reset event's signal, a mutex).
    virtual bool IsWaitable() const { return false; }
    virtual bool TryAcquire() { return false; }
    // Objects whose state changes without a notification (processes) are polled.
    virtual bool NeedsPolling() const { return false; }
    // Called when a handle to the object is closed.
    virtual void OnHandleClosed() {}
};

// Makes a handle for an object; the layer keeps it until CloseHandle.
HANDLE Win32MakeHandle(std::shared_ptr<CWin32Object> object);
// The object of a live handle, or null (with ERROR_INVALID_HANDLE) for anything else.
std::shared_ptr<CWin32Object> Win32LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> Win32LookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(Win32LookupHandle(handle));
}

// Every waitable state change happens under this lock and ends with Win32NotifyWaiters.
std::mutex& Win32WaitMutex();
void Win32NotifyWaiters();

BOOL CloseHandle(HANDLE handle);
#define DUPLICATE_SAME_ACCESS 0x00000002u
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target, DWORD access,
                     BOOL inherit, DWORD options);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
