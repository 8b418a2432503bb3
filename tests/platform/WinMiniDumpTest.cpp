/*
 * Checks MiniDumpWriteDump and the dump file it writes for the running process, reading each file
 * back through CMinidumpReader from the sandbox folder behind drive C. Every thread goes in: the
 * calling one with its full context, others with the stack and instruction pointers of the system
 * call they wait in. With MiniDumpWithDataSegs the memory list also holds the module's writable
 * data. Other processes, user streams and bad handles are refused, and a supplied exception record
 * and captured context become the exception thread's state in the dump.
 */
#include "MinidumpReader.h"
#include <ChildProcess.h>
#include <Sandbox.h>
#include <Win32.h>
#include <WinCrashSafe.h>
#include <WinMiniDump.h>
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// A thread that waits on a condition until the test lets it go.
class CWaitingThread {
public:
    // The constructor returns only once the thread has published its id. The thread then keeps
    // waiting on the same condition until the destructor sets m_done.
    CWaitingThread()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_lock);
              // The thread holds the lock from here until wait releases it, so the constructor can
              // only see a nonzero id once the thread is about to wait.
              m_id = GetCurrentThreadId();
              m_ready.notify_all();
              m_ready.wait(lock, [this] { return m_done; });
          })
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_ready.wait(lock, [this] { return m_id != 0; });
    }
    ~CWaitingThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        // m_done is set under the lock and notified afterwards, then join waits for the thread to
        // leave its wait.
        m_ready.notify_all();
        m_thread.join();
    }
    DWORD Id() const { return m_id; }

private:
    std::mutex m_lock;
    std::condition_variable m_ready;
    DWORD m_id = 0;
    bool m_done = false;
    // Declared last because members are built in declaration order. The thread's lambda uses the
    // mutex, the condition and both fields, so they must exist before it starts.
    std::thread m_thread;
};

} // namespace

TEST(WinMiniDumpTest, WritesEveryThreadOfTheRunningProcessWithoutException)
{
    CSandbox box;
    CWaitingThread waiting;
    // The id is published just before the wait, so the short sleep lets the thread get into the
    // system call whose registers the dump records.
    usleep(20 * 1000); // lets the thread reach its wait
    // C:\now.dmp lands in the sandbox's c folder, where the reader opens it.
    HANDLE file = CreateFileW(L"C:\\now.dmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ASSERT_TRUE(
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, nullptr, nullptr, nullptr));
    CloseHandle(file);

    const CMinidump dump = CMinidumpReader::ReadFile(box.Root() + "/c/now.dmp");
    EXPECT_FALSE(dump.hasException);
    EXPECT_EQ(GetCurrentProcessId(), dump.processId);
    const CMinidumpThread* self = dump.Thread(GetCurrentThreadId());
    ASSERT_NE(nullptr, self);
    // The calling thread gets a full register set with segments, while other threads get control
    // registers only.
    EXPECT_EQ(static_cast<uint32_t>(CONTEXT_FULL | CONTEXT_SEGMENTS), self->contextFlags);
    // A waiting thread shows the stack and instruction pointers of its system call.
    const CMinidumpThread* other = dump.Thread(waiting.Id());
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(static_cast<uint32_t>(CONTEXT_CONTROL), other->contextFlags);
    EXPECT_NE(0u, other->rip);
    EXPECT_GE(other->rsp, other->stackStart);
    EXPECT_LT(other->rsp, other->stackStart + other->stack.size());
    // Without MiniDumpWithDataSegs the memory list holds the stacks only.
    EXPECT_EQ(dump.threads.size(), dump.memory.size());
}

namespace {

// Left without an initializer, so it sits in zero-filled data rather than in the program file's
// initialized data.
char g_zeroFilledMarker[32]; // zero-filled data, past the program file's end

// Whether the dump's memory list holds text at address.
bool DumpHolds(const CMinidump& dump, const void* at, const char* text)
{
    // Only the first range that wholly holds address through address + length is compared. The
    // result is false if no range holds the text's span.
    const uint64_t address = reinterpret_cast<uintptr_t>(at);
    const size_t length = std::strlen(text);
    for (const auto& range : dump.memory) {
        if (address >= range.first && address + length <= range.first + range.second.size())
            return range.second.compare(address - range.first, length, text) == 0;
    }
    return false;
}

} // namespace

TEST(WinMiniDumpTest, DataSegmentsHoldTheModulesWritableData)
{
    CSandbox box;
    // A static array in initialized data, beside g_zeroFilledMarker in zero-filled data, so both
    // kinds of writable data are checked. Each marker is compared against its own live bytes.
    static char s_marker[] = "DATA-SEGMENT-MARKER-77";
    std::strcpy(g_zeroFilledMarker, "ZERO-FILLED-MARKER-78");
    HANDLE file = CreateFileW(L"C:\\data.dmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs, nullptr,
                                  nullptr, nullptr));
    CloseHandle(file);
    const CMinidump dump = CMinidumpReader::ReadFile(box.Root() + "/c/data.dmp");
    EXPECT_TRUE(DumpHolds(dump, s_marker, s_marker));
    EXPECT_TRUE(DumpHolds(dump, g_zeroFilledMarker, g_zeroFilledMarker));
    // The program's module reaches over all its data, whatever the loader put between.
    const uint64_t zeroFilled = reinterpret_cast<uintptr_t>(g_zeroFilledMarker);
    const CMinidumpModule* self = nullptr;
    for (const auto& m : dump.modules) {
        // The test program is found by its full path in the module list.
        if (m.name == TestBinaryDir() + "/test_platform") self = &m;
    }
    ASSERT_NE(nullptr, self);
    EXPECT_GE(zeroFilled, self->base);
    EXPECT_LE(zeroFilled + sizeof(g_zeroFilledMarker), self->base + self->size);
}

TEST(WinMiniDumpTest, RefusesOtherProcessesStreamsAndBadHandles)
{
    CSandbox box;
    HANDLE file = CreateFileW(L"C:\\x.dmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Process id 1 is not this process, so the call fails with ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), 1, file, MiniDumpNormal, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
    // Any non-null user stream argument is refused, and the file stays empty.
    auto* streams = reinterpret_cast<PMINIDUMP_USER_STREAM_INFORMATION>(&box);
    EXPECT_FALSE(
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, nullptr, streams, nullptr));
    CloseHandle(file);
    EXPECT_EQ("", box.ReadFile(L"C:\\x.dmp"));
    // A handle value that was never opened gives ERROR_INVALID_HANDLE.
    EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), reinterpret_cast<HANDLE>(0x1234),
                                   MiniDumpNormal, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(WinMiniDumpTest, CapturedContextBecomesTheExceptionThreadsContext)
{
    CSandbox box;
    // The crash folder is prepared before the crash-safe calls that create the directory tree and
    // the file under it.
    Win32PrepareCrashFolder(L"C:\\dumps");
    ASSERT_TRUE(CrashCreateDirectoryTree(L"C:\\dumps"));
    CONTEXT context;
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    // With two parameters, ExceptionInformation[1] is the faulting address, so 0x40 comes out as
    // the dump's exception address.
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = 0x40;
    EXCEPTION_POINTERS pointers = {&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION info = {GetCurrentThreadId(), &pointers, FALSE};
    HANDLE file = CrashCreateFileW(L"C:\\dumps\\ctx.dmp", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    ASSERT_TRUE(
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info, nullptr, nullptr));
    CrashCloseHandle(file);
    const CMinidump dump = CMinidumpReader::ReadFile(box.Root() + "/c/dumps/ctx.dmp");
    ASSERT_TRUE(dump.hasException);
    // A record that did not come from a signal is written as the signal Linux would give.
    EXPECT_EQ(11u, dump.exceptionCode);
    EXPECT_EQ(0x40u, dump.exceptionAddress);
    EXPECT_EQ(context.Rip, dump.exceptionRip);
    ASSERT_NE(nullptr, dump.Thread(GetCurrentThreadId()));
    // The exception thread's stack pointer and the exception's instruction pointer come from the
    // captured context, not from where the dump writer runs.
    EXPECT_EQ(context.Rsp, dump.Thread(GetCurrentThreadId())->rsp);
}
