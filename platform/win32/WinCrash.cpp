#include "WinCrash.h"
#include "WinCrashContext.h"
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
const size_t kAltStackSize = 256 * 1024;

std::mutex g_installLock;
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
// The thread that is reporting a crash now, 0 when none is.
std::atomic<long> g_reportingThread{0};

struct CCrashState {
    EXCEPTION_RECORD record;
    CONTEXT context;
    EXCEPTION_POINTERS pointers;
    int signo;
    int code;
};
CCrashState g_crash;

int SignalIndex(int signo)
{
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signo) return i;
    }
    return -1;
}

DWORD ExceptionCodeOf(int signo, int code)
{
    switch (signo) {
    case SIGSEGV:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGABRT:
        return STATUS_FATAL_APP_EXIT;
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV:
            return EXCEPTION_FLT_INVALID_OPERATION;
        default:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        }
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

void FillRecord(int signo, const siginfo_t* info, const ucontext_t* uc)
{
    std::memset(&g_crash.record, 0, sizeof(g_crash.record));
    Win32ContextFromUcontext(uc, &g_crash.context);
    g_crash.signo = signo;
    g_crash.code = info ? info->si_code : 0;
    EXCEPTION_RECORD& r = g_crash.record;
    r.ExceptionCode = ExceptionCodeOf(signo, g_crash.code);
    r.ExceptionFlags = signo == SIGABRT ? EXCEPTION_NONCONTINUABLE : 0;
    r.ExceptionAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(g_crash.context.Rip));
    if ((signo == SIGSEGV || signo == SIGBUS) && info) {
        // Windows gives the kind of access (0 read, 1 write) and the address touched.
#if defined(__x86_64__)
        const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
        const bool write = false;
#endif
        r.NumberParameters = 2;
        r.ExceptionInformation[0] = write ? 1 : 0;
        r.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    g_crash.pointers.ExceptionRecord = &g_crash.record;
    g_crash.pointers.ContextRecord = &g_crash.context;
}

// The handler runs inside whatever the crashed thread was doing, the sanitizer's own
// allocator included, so the sanitizer adds no code of its own to it: before a call that
// does not return it would unpoison the thread's stacks, which reads /proc/self/maps
// through malloc and waits for ever on the allocator lock that the crashed thread holds.
#define CRASH_HANDLER_UNINSTRUMENTED __attribute__((no_sanitize_address))

CRASH_HANDLER_UNINSTRUMENTED void Redeliver(int signo, long tid)
{
    syscall(SYS_tgkill, getpid(), tid, signo);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

CRASH_HANDLER_UNINSTRUMENTED void EndBySignal(int signo, long tid)
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigaction(signo, &dfl, nullptr);
    Redeliver(signo, tid);
    _exit(128 + signo);
}

CRASH_HANDLER_UNINSTRUMENTED void OnCrashSignal(int signo, siginfo_t* info, void* ucontext)
{
    const long self = syscall(SYS_gettid);
    for (;;) {
        long expected = 0;
        if (g_reportingThread.compare_exchange_strong(expected, self)) break;
        if (expected == self) EndBySignal(signo, self); // the filter itself crashed
        // Another thread is reporting; it ends the process, or lets us try again.
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    LONG verdict = EXCEPTION_CONTINUE_SEARCH;
    if (LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load()) {
        FillRecord(signo, info, static_cast<const ucontext_t*>(ucontext));
        verdict = filter(&g_crash.pointers);
    }
    if (verdict == EXCEPTION_EXECUTE_HANDLER) EndBySignal(signo, self);
    if (verdict != EXCEPTION_CONTINUE_EXECUTION) {
        const int index = SignalIndex(signo);
        if (index >= 0) sigaction(signo, &g_previous[index], nullptr);
        Redeliver(signo, self);
    }
    g_reportingThread.store(0);
}

void InstallAltStack()
{
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return;
    stack_t ss;
    std::memset(&ss, 0, sizeof(ss));
    ss.ss_sp = stack;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) munmap(stack, kAltStackSize);
}

void InstallHandlers()
{
    InstallAltStack();
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // While one crash is handled the others wait: a second fault in the filter ends
    // the process instead of running the filter again.
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals) sigaddset(&action.sa_mask, signo);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    std::lock_guard<std::mutex> lock(g_installLock);
    if (!g_installed && filter) {
        InstallHandlers();
        g_installed = true;
    }
    return g_filter.exchange(filter);
}

void RtlCaptureContext(PCONTEXT context)
{
    ucontext_t uc;
    getcontext(&uc);
    Win32ContextFromUcontext(&uc, context);
}

int Win32CrashSignalOf(const EXCEPTION_RECORD* record, int* code)
{
    if (record != &g_crash.record) return 0;
    if (code) *code = g_crash.code;
    return g_crash.signo;
}
