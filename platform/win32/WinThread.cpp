/*
 * Runs Win32 threads on detached std::threads and answers the process and thread queries on Linux.
 * CreateThread wraps each thread in a CWin32Thread that is reached through a handle. RunThread
 * reports the kernel thread id through a promise and runs the routine. It then records the exit
 * code and marks the object finished under Win32WaitMutex before it wakes waiters. A thread
 * created suspended keeps its start closure in parkedStart until ResumeThread runs it once.
 */
#include "WinThread.h"
#include "WinError.h"
#include "WinHandle.h"
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// A thread's waitable state, written only under Win32WaitMutex. exitCode reads STILL_ACTIVE (259)
// until the routine returns. TryAcquire never clears finished, so once the thread ends every wait
// on its handle succeeds.
class CWin32Thread : public CWin32Object {
public:
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    std::function<void()> parkedStart; // set while the thread is created suspended
    bool IsWaitable() const override { return true; }
    bool TryAcquire() override { return finished; }
};

void RunThread(std::shared_ptr<CWin32Thread> self, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
               std::shared_ptr<std::promise<DWORD>> tid)
{
    // The id goes out before the routine starts, so CreateThread's wait on the future does not
    // last for the routine's whole run.
    tid->set_value(GetCurrentThreadId());
    DWORD code = 0;
    try {
        code = routine(parameter);
    } catch (...) {
        // An exception leaving a Windows thread ends the process; say why first.
        std::fputs("unhandled exception left a thread\n", stderr);
        std::terminate();
    }
    {
        // The exit code and the flag change together under the lock, before Win32NotifyWaiters, so
        // a woken waiter never sees finished without the code.
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        self->exitCode = code;
        self->finished = true;
    }
    Win32NotifyWaiters();
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<CWin32Thread>();
    auto tid = std::make_shared<std::promise<DWORD>>();
    std::future<DWORD> tidReady = tid->get_future();
    // The closure holds the object's shared_ptr and RunThread keeps its own copy, so the object
    // outlives a closed handle while the thread runs.
    auto start = [thread, routine, parameter, tid] {
        std::thread(RunThread, thread, routine, parameter, tid).detach();
    };
    HANDLE h = Win32MakeHandle(thread);
    if (flags & CREATE_SUSPENDED) {
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        thread->parkedStart = start;
        if (threadId) *threadId = 0;
        return h;
    }
    start();
    // Waits until the new thread reports its id. A suspended thread has no id yet, so it gets 0.
    if (threadId) *threadId = tidReady.get();
    return h;
}

DWORD ResumeThread(HANDLE handle)
{
    auto thread = Win32LookupHandleAs<CWin32Thread>(handle);
    if (!thread) return static_cast<DWORD>(-1);
    std::function<void()> start;
    {
        std::lock_guard<std::mutex> lock(Win32WaitMutex());
        // Taking the closure under the lock leaves parkedStart empty. Only the first ResumeThread
        // starts the thread and returns 1; later calls, and calls on a thread never suspended,
        // return 0.
        start.swap(thread->parkedStart);
    }
    if (!start) return 0;
    start();
    return 1;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    auto thread = Win32LookupHandleAs<CWin32Thread>(handle);
    if (!thread || !exitCode) return FALSE;
    std::lock_guard<std::mutex> lock(Win32WaitMutex());
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // The kernel's thread id, the same number gettid and /proc report.
    return static_cast<DWORD>(syscall(SYS_gettid));
}
DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}
// A fixed pseudo handle, not an entry of the handle table; GetProcessAffinityMask accepts only
// this value.
HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask)
{
    if (process != GetCurrentProcess() || processMask == nullptr || systemMask == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // The calling thread's set: the process's own unless a thread narrowed its set itself.
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return Win32FailFromErrno();
    const int bits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    DWORD_PTR mask = 0;
    for (int i = 0; i < bits && i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) mask |= static_cast<DWORD_PTR>(1) << i;
    const long online = sysconf(_SC_NPROCESSORS_CONF);
    // With 4 configured processors and a 64-bit mask, all is (1 << 4) - 1 = 0xF. When sysconf
    // fails, the system mask is the process mask, and OR-ing the masks always keeps the process's
    // bits inside the system's.
    DWORD_PTR all = online >= bits ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << online) - 1;
    if (online <= 0) all = mask;
    *processMask = mask;
    *systemMask = all | mask;
    return TRUE;
}
HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}
