/*
 * Writes the thread list: each thread under /proc/self/task gets a CONTEXT and a copy of its
 * stack, then a table of fixed-size entries points to both. The faulting thread takes the given
 * context, and the calling thread captures its own with getcontext. Any other thread gets only the
 * stack and instruction pointers shown while it waits in a system call; otherwise it gets an
 * all-zero context and no stack. Stacks are recorded with DumpAddRange, so the memory list must be
 * written after this. The thread table and the CONTEXT buffer are static, so calls must not
 * overlap.
 */
#include "WinMiniDumpWriter.h"
#include "WinCrashContext.h"
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Threads past 1024 are left out, and each stack copy holds at most 256 KiB.
const size_t kMaxThreads = 1024;
const uint64_t kMaxStack = 256 * 1024;
// The x64 ABI lets a function use 128 bytes below its stack pointer.
const uint64_t kRedZone = 128;

struct CThread {
    uint32_t id;
    uint64_t stackStart;
    CDumpLocation stack;
    CDumpLocation context;
};
CThread g_threads[kMaxThreads];
// Static instead of on the stack; cleared and refilled for each thread before it is appended.
CONTEXT g_context;

// Layout of a getdents64 record; length is the record's full size, used to step to the next one.
struct CDirEntry64 {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

size_t ListThreads()
{
    size_t count = 0;
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Aligned so the 64-bit fields of each record can be read in place.
    alignas(8) char buffer[4096];
    for (;;) {
        // getdents64 is called directly and reads the directory into this stack buffer.
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const CDirEntry64* e = reinterpret_cast<const CDirEntry64*>(buffer + at);
            at += e->length;
            uint32_t id = 0;
            const char* p = e->name;
            // Skips "." and ".." and any other name not starting with a digit; the step to the
            // next record has already been taken.
            if (*p < '0' || *p > '9') continue;
            for (; *p >= '0' && *p <= '9'; ++p) id = id * 10 + static_cast<uint32_t>(*p - '0');
            if (count < kMaxThreads) g_threads[count++].id = id;
        }
    }
    close(fd);
    return count;
}

// Writes value's decimal digits at out, most significant first and without a terminator, and
// returns their end; 0 gives "0".
char* AppendNumber(char* out, uint32_t value)
{
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = digits[--n];
    return out;
}

// A waiting thread's user stack and instruction pointers, the last two fields of
// /proc/self/task/<id>/syscall; a running thread shows none.
bool ReadWaitingRegisters(uint32_t id, uint64_t& sp, uint64_t& pc)
{
    char path[64] = "/proc/self/task/";
    char* end = AppendNumber(path + std::strlen(path), id);
    // Copies "/syscall" with its terminator: thread 1234 gives "/proc/self/task/1234/syscall".
    std::memcpy(end, "/syscall", 9);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    uint64_t values[2] = {0, 0};
    int found = 0;
    // Shifts each hex number in, so values ends with the last two seen; fewer than two numbers
    // means no registers.
    for (const char* p = text; (p = std::strstr(p, "0x")) != nullptr;) {
        p += 2;
        uint64_t v = 0;
        for (;; ++p) {
            if (*p >= '0' && *p <= '9')
                v = v * 16 + static_cast<uint64_t>(*p - '0');
            else if (*p >= 'a' && *p <= 'f')
                v = v * 16 + static_cast<uint64_t>(*p - 'a' + 10);
            else
                break;
        }
        values[0] = values[1];
        values[1] = v;
        ++found;
    }
    if (found < 2) return false;
    sp = values[0];
    pc = values[1];
    return true;
}

void WriteStack(CDumpFile& file, const CDumpMaps& maps, CThread& thread, uint64_t sp)
{
    thread.stackStart = 0;
    thread.stack = CDumpLocation{0, 0};
    // A zero or unmapped stack pointer writes no stack and leaves an empty descriptor.
    const CDumpMapping* m = sp ? maps.Find(sp) : nullptr;
    if (!m) return;
    // The copy starts at the red zone below sp, rounded down to 16 but not below the mapping: sp
    // 0x7ffd1008 gives 0x7ffd0f80.
    uint64_t start = (sp >= kRedZone ? sp - kRedZone : 0) & ~static_cast<uint64_t>(15);
    if (start < m->start) start = m->start;
    uint64_t end = m->end;
    // Stacks grow down, so the copy runs from start up to the mapping's end, cut to 256 KiB.
    if (end - start > kMaxStack) end = start + kMaxStack;
    thread.stackStart = start;
    thread.stack = file.AppendMemory(start, static_cast<size_t>(end - start));
    DumpAddRange(start, thread.stack);
}

} // namespace

CDumpLocation DumpWriteThreadList(CDumpFile& file, const CDumpMaps& maps, uint32_t faultThread,
                                  const CONTEXT* faultContext, CDumpLocation* faultContextAt)
{
    const size_t count = ListThreads();
    // The caller's own thread id; its registers can be taken directly.
    const uint32_t self = static_cast<uint32_t>(syscall(SYS_gettid));
    for (size_t i = 0; i < count; ++i) {
        CThread& thread = g_threads[i];
        std::memset(&g_context, 0, sizeof(g_context));
        uint64_t sp = 0, pc = 0;
        // The faulting thread is tested first, so when it is also the caller its given context
        // wins over getcontext.
        if (thread.id == faultThread && faultContext) {
            g_context = *faultContext;
        } else if (thread.id == self) {
            ucontext_t uc;
            // The registers are those at this point in the writer, so the caller's stack copy
            // starts in the writer's own frames.
            getcontext(&uc);
            Win32ContextFromUcontext(&uc, &g_context);
        } else if (ReadWaitingRegisters(thread.id, sp, pc)) {
            // Only the control registers are marked valid; the rest stay zero.
            g_context.ContextFlags = CONTEXT_CONTROL;
            g_context.Rsp = sp;
            g_context.Rip = pc;
        }
        // Read after the context is set, so a thread with no known registers has sp 0 and gets no
        // stack.
        WriteStack(file, maps, thread, g_context.Rsp);
        // The context follows its stack; for the faulting thread its location also goes to the
        // exception stream.
        thread.context = file.Append(&g_context, sizeof(g_context));
        if (thread.id == faultThread && faultContextAt) *faultContextAt = thread.context;
    }
    // The list comes after every stack and context, because its entries need their locations.
    file.Begin();
    const uint32_t n = static_cast<uint32_t>(count);
    file.Continue(&n, sizeof(n));
    for (size_t i = 0; i < count; ++i) {
        // MINIDUMP_THREAD, 48 bytes: id, suspend count, priority class, priority,
        // TEB, the stack's memory descriptor, the context's location.
        unsigned char entry[48] = {};
        const CThread& thread = g_threads[i];
        std::memcpy(entry + 0, &thread.id, 4);
        std::memcpy(entry + 24, &thread.stackStart, 8);
        std::memcpy(entry + 32, &thread.stack.size, 4);
        std::memcpy(entry + 36, &thread.stack.rva, 4);
        std::memcpy(entry + 40, &thread.context.size, 4);
        std::memcpy(entry + 44, &thread.context.rva, 4);
        file.Continue(entry, sizeof(entry));
    }
    return file.End();
}
