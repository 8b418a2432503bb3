/*
 * Runs crash scenarios inside the test binary itself when it is started as a child. When
 * WIN32_CRASH_CHILD is set, a static object's constructor runs the scenario before main and exits.
 * A fault scenario first points the Win32 layer at the folder named by WIN32_CRASH_DIR and
 * installs ChildFilter. It then starts an idle thread, records the main thread id and raises the
 * chosen signal in CrashChildFault. ChildFilter gets the fault as an exception record and writes
 * filter.txt. Unless search mode is on, it also writes crash.dmp. g_dir and g_searchOn carry the
 * folder and the mode into the filter.
 */
#include "WinCrashChild.h"
#include <Win32.h>
#include <WinCrash.h>
#include <WinCrashSafe.h>
#include <WinMiniDump.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ChildProcess.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Windows form of WIN32_CRASH_DIR, set in RunFault before the filter is installed, so the filter
// always has it.
std::wstring g_dir;
bool g_searchOn = false;

void WriteText(const std::string& linuxPath, const std::string& text)
{
    FILE* f = std::fopen(linuxPath.c_str(), "w");
    if (!f) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::string LinuxDir()
{
    return std::getenv("WIN32_CRASH_DIR");
}

// Writes value at at as lowercase hex with no leading zeros and advances at. Digits come out least
// significant first and are copied back reversed, so 0x1f gives "1f" and 0 gives "0". Twenty slots
// cover the sixteen digits of a 64-bit value.
void AppendHex(char*& at, unsigned long value)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value);
    while (n) *at++ = digits[--n];
}

LONG WINAPI ChildFilter(EXCEPTION_POINTERS* info)
{
    // Only signal-safe calls from here on.
    char note[128];
    char* at = note;
    int code = 0;
    const int signo = Win32CrashSignalOf(info->ExceptionRecord, &code);
    std::memcpy(at, "code=", 5);
    at += 5;
    AppendHex(at, info->ExceptionRecord->ExceptionCode);
    std::memcpy(at, " signal=", 8);
    at += 8;
    AppendHex(at, static_cast<unsigned long>(signo));
    *at++ = '\n';
    const std::wstring notePath = g_dir + L"\\filter.txt";
    HANDLE f = CrashCreateFileW(notePath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    CrashWriteFile(f, note, static_cast<DWORD>(at - note));
    CrashCloseHandle(f);
    // In search mode the note is the only trace: no dump is written and the crash goes on to the
    // system.
    if (g_searchOn) return EXCEPTION_CONTINUE_SEARCH;
    const std::wstring dumpPath = g_dir + L"\\crash.dmp";
    HANDLE dump = CrashCreateFileW(dumpPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    MINIDUMP_EXCEPTION_INFORMATION mei = {GetCurrentThreadId(), info, FALSE};
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpWithDataSegs, &mei, nullptr, nullptr);
    CrashCloseHandle(dump);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The faults are meant: the sanitizers must not stop them first.
__attribute__((noinline, no_sanitize("undefined", "address"))) void CrashChildFault(const std::string& kind)
{
    volatile char marker[32];
    for (size_t i = 0; i < sizeof(kStackMarker); ++i) marker[i] = kStackMarker[i];
    if (kind == "segv") {
        // The address is parsed at run time, so the store stays a real write to address 16.
        volatile int* target = reinterpret_cast<volatile int*>(std::strtoul("16", nullptr, 10));
        *target = 42;
    } else if (kind == "bus") {
        const std::string path = LinuxDir() + "/empty.bin";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // The file was just truncated to zero length, so reading its mapped page lies past the
        // file's end, which Linux answers with SIGBUS.
        volatile char* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        char c = page[0];
        (void)c;
    } else if (kind == "ill") {
        __builtin_trap();
    } else if (kind == "fpe") {
        volatile int zero = static_cast<int>(std::strtol("0", nullptr, 10));
        volatile int result = 7 / zero;
        (void)result;
    } else if (kind == "abort") {
        std::abort();
    }
    (void)marker[0];
}

void RunFault(const std::string& kind)
{
    g_dir = Win32PathFromLinux(LinuxDir());
    Win32PrepareCrashFolder(g_dir.c_str());
    SetUnhandledExceptionFilter(ChildFilter);
    // A second thread that waits, so the dump has one that did not crash.
    std::thread([] { pause(); }).detach();
    // Gives the waiting thread time to start, so the dump holds at least two threads.
    usleep(50 * 1000);
    WriteText(LinuxDir() + "/thread.txt", std::to_string(GetCurrentThreadId()));
    CrashChildFault(kind);
    _exit(3); // not reached
}

void RunDebuggerCheck()
{
    WriteText(LinuxDir() + "/debugger.txt", CrashIsDebuggerPresent() ? "1" : "0");
}

// When WIN32_CRASH_CHILD names a scenario, the test program runs it before main
// and never reaches the tests.
struct CChildEntry {
    CChildEntry()
    {
        const char* scenario = std::getenv("WIN32_CRASH_CHILD");
        if (!scenario) return;
        RunWin32CrashScenario(scenario);
        // Leaves before main and the tests run; a scenario that returns, such as debugger, ends
        // with code 0.
        _exit(0);
    }
} g_childEntry;

} // namespace

void RunWin32CrashScenario(const std::string& scenario)
{
    // For example, "traced:debugger" runs "debugger" under a tracer and exits with what
    // RunTracedChild returns.
    if (scenario.compare(0, 7, "traced:") == 0)
        _exit(RunTracedChild([&scenario] { RunWin32CrashScenario(scenario.substr(7)); }));
    if (scenario == "debugger") return RunDebuggerCheck();
    if (scenario.compare(0, 7, "search:") == 0) {
        // What handled the signal before is the system's default, whatever the sanitizers set.
        signal(SIGSEGV, SIG_DFL);
        g_searchOn = true;
        return RunFault(scenario.substr(7));
    }
    RunFault(scenario);
}
