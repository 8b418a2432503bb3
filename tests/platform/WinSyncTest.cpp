/*
 * Tests the Win32 synchronisation layer: events, threads, affinity masks, mutexes, critical
 * sections and named file mappings. Cross-process cases run the win32_peer helper from the test
 * binary folder through RunChild and compare what it prints, so named objects must be visible to
 * another process. UniqueName adds the process id and tick count, so repeated or parallel runs do
 * not share names.
 */
#include "ChildProcess.h"
#include <sched.h>
#include <Win32.h>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

std::wstring UniqueName(const wchar_t* base)
{
    return std::wstring(base) + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64());
}

// Shared by every CountUp thread; the threads case expects 1 and then 2, so nothing else in the
// process may increment it.
std::atomic<int> g_counter{0};

DWORD WINAPI CountUp(LPVOID param)
{
    // The thread blocks on the gate event, counts once, and returns 42 as its exit code.
    HANDLE gate = static_cast<HANDLE>(param);
    WaitForSingleObject(gate, INFINITE);
    ++g_counter;
    return 42;
}

} // namespace

TEST(WinSync, EventsWakeWaitersAndAutoResetTakesTheSignal)
{
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The auto-reset event starts signalled; the first wait takes the signal, so the next wait
    // times out.
    HANDLE autoReset = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(autoReset, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(autoReset, 10));
    // The setter signals the manual event after 20 ms, while the main thread waits on it.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(manual);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 5000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0)); // stays set
    setter.join();
    HANDLE both[2] = {autoReset, manual};
    // The auto-reset event has no signal left, so only manual at index 1 is ready.
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 0));
    ResetEvent(manual);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, FALSE, 0));
    CloseHandle(manual);
    CloseHandle(autoReset);
}

TEST(WinSync, ThreadsRunAndSignalTheirHandles)
{
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, CountUp, gate, 0, &tid);
    ASSERT_NE(nullptr, t);
    EXPECT_NE(0u, tid);
    EXPECT_NE(GetCurrentThreadId(), tid);
    DWORD code = 0;
    // Before the gate opens the thread is still running, so its exit code reads STILL_ACTIVE.
    GetExitCodeThread(t, &code);
    EXPECT_EQ(STILL_ACTIVE, code);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 20));
    SetEvent(gate);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 5000));
    GetExitCodeThread(t, &code);
    EXPECT_EQ(42u, code);
    EXPECT_EQ(1, g_counter.load());
    // The gate is still open (manual reset), so only the suspension keeps this thread from
    // finishing within 20 ms.
    HANDLE s = CreateThread(nullptr, 0, CountUp, gate, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s, 20));
    ResumeThread(s);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 5000));
    EXPECT_EQ(2, g_counter.load());
    CloseHandle(t);
    CloseHandle(s);
    CloseHandle(gate);
}

TEST(WinSync, AffinityMaskNamesTheProcessorsTheCallerMayUse)
{
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    ASSERT_NE(process, 0u);
    // The process mask must be a subset of the system mask and include the first CPU Linux allows.
    EXPECT_EQ(process & system, process);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    EXPECT_EQ(process & (static_cast<DWORD_PTR>(1) << first), static_cast<DWORD_PTR>(1) << first);

    // Held to one processor, the mask is that processor alone; the machine's stays.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    DWORD_PTR narrowed = 0, systemNarrowed = 0;
    const BOOL ok = GetProcessAffinityMask(GetCurrentProcess(), &narrowed, &systemNarrowed);
    // Affinity is restored before any ASSERT, so a failure cannot leave the process pinned to one
    // CPU.
    sched_setaffinity(0, sizeof(all), &all);
    ASSERT_TRUE(ok);
    EXPECT_EQ(narrowed, static_cast<DWORD_PTR>(1) << first);
    EXPECT_EQ(systemNarrowed, system);

    // Only the current process is known.
    SetLastError(0);
    // Only the current process handle is accepted; a null handle fails with
    // ERROR_INVALID_PARAMETER, and a null output pointer also fails.
    EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
}

TEST(WinSync, MutexOwnershipIsPerThreadAndRecursive)
{
    // The mutex is created owned; the wait below takes it again, making two holds.
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0)); // recursion
    std::atomic<DWORD> other{0};
    // Another thread cannot take the mutex while this thread owns it.
    std::thread([&] { other = WaitForSingleObject(m, 20); }).join();
    EXPECT_EQ(WAIT_TIMEOUT, other.load());
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // After two releases the thread no longer owns the mutex, so a third release fails with
    // ERROR_NOT_OWNER.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
    // Now free, the mutex can be taken and released by another thread.
    std::thread([&] {
        other = WaitForSingleObject(m, 1000);
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(WAIT_OBJECT_0, other.load());
    CloseHandle(m);
}

TEST(WinSync, NamedMutexExistsAcrossProcessesWhileAHandleIsOpen)
{
    const std::wstring name = UniqueName(L"Local\\TestMutex_");
    const std::string peer = TestBinaryDir() + "/win32_peer";
    // The peer creates and closes the mutex, so the name does not outlive its handles.
    EXPECT_EQ("created\n", RunChild({peer, "create-mutex", Win32ToUtf8(name)}).out);
    HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    // While this process holds handles, the peer finds the name already in use.
    EXPECT_EQ("exists\n", RunChild({peer, "create-mutex", Win32ToUtf8(name)}).out);
    CloseHandle(again);
    CloseHandle(m);
    // Once both handles are closed, the name is free again.
    EXPECT_EQ("created\n", RunChild({peer, "create-mutex", Win32ToUtf8(name)}).out);
}

TEST(WinSync, CriticalSectionIsRecursive)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owning thread may enter again; another thread's try fails, and two leaves match the two
    // entries.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    std::atomic<bool> got{true};
    std::thread([&] { got = TryEnterCriticalSection(&cs) != FALSE; }).join();
    EXPECT_FALSE(got.load());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(WinMapping, SecondProcessReadsTheBlock)
{
    const std::wstring name = UniqueName(L"TEST_BLOCK_");
    // A 256-byte block not backed by a file, shared by name.
    HANDLE h = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    auto* p = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    p[0] = 0xAB;
    p[1] = 0x01;
    // Unmapping the view keeps the data, because handle h keeps the mapping alive.
    UnmapViewOfFile(p);
    HANDLE same = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    CloseHandle(same);
    auto r = RunChild({TestBinaryDir() + "/win32_peer", "read-mapping", Win32ToUtf8(name), "3"});
    EXPECT_EQ(0, r.exitCode);
    // The expected text is the two bytes written plus one byte that was never written, in hex.
    EXPECT_EQ("ab0100\n", r.out);
    CloseHandle(h);
    // After the last handle is closed, the name can no longer be opened.
    EXPECT_EQ(nullptr, OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
}
