/*
 * Writes a minidump of the current process to a file handle: a 32-byte header, a stream directory,
 * then the streams. Space for the header and directory is reserved first. The streams are appended
 * through CDumpFile and their locations collected, and the directory and header are then written
 * back at offsets 32 and 0. Only one dump is written at a time; g_writing makes a second caller
 * fail with ERROR_BUSY rather than wait. The exception stream records the signal number as its
 * code, for readers of Linux dumps.
 */
#include "WinMiniDump.h"
#include "WinCrashSafe.h"
#include "WinError.h"
#include "WinFileObject.h"
#include "WinMiniDumpWriter.h"
#include "WinThread.h"
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

const uint32_t kSignature = 0x504d444d; // "MDMP"
const uint32_t kVersion = 0xa793;

enum : uint32_t {
    ThreadListStream = 3,
    ModuleListStream = 4,
    MemoryListStream = 5,
    ExceptionStream = 6,
    SystemInfoStream = 7,
    MiscInfoStream = 15,
    LinuxProcStatus = 0x47670004,
    LinuxCmdLine = 0x47670006,
    LinuxAuxv = 0x47670008,
    LinuxMaps = 0x47670009,
};
// The directory has room for ten entries. A dump with an exception adds exactly ten streams, and
// one without adds nine.
const int kMaxStreams = 10;

std::atomic<bool> g_writing{false};

// Readers of Linux dumps take the exception code as the signal number; records
// that did not come from a signal are mapped back to the signal Linux would give.
int SignalOfCode(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return SIGSEGV;
    case EXCEPTION_IN_PAGE_ERROR:
        return SIGBUS;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return SIGILL;
    case STATUS_FATAL_APP_EXIT:
        return SIGABRT;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
        return SIGFPE;
    default:
        return static_cast<int>(code);
    }
}

CDumpLocation WriteException(CDumpFile& file, const MINIDUMP_EXCEPTION_INFORMATION& info, CDumpLocation context)
{
    // MINIDUMP_EXCEPTION_STREAM, 168 bytes: thread id, alignment, MINIDUMP_EXCEPTION
    // (code, flags, nested record, address, parameter count, alignment, 15
    // parameters), the thread context's location.
    unsigned char stream[168] = {};
    // Callers reach this only when ExceptionPointers is non-null.
    const EXCEPTION_RECORD* record = info.ExceptionPointers->ExceptionRecord;
    uint32_t code = 0, flags = 0;
    uint64_t address = 0;
    if (record) {
        int siCode = 0;
        const int signo = Win32CrashSignalOf(record, &siCode);
        // A record that came from a signal keeps that signal, with its si_code as the flags. Any
        // other record maps its code and uses flags 0, so an integer divide by zero becomes SIGFPE
        // with flags 0.
        code = static_cast<uint32_t>(signo ? signo : SignalOfCode(record->ExceptionCode));
        flags = static_cast<uint32_t>(signo ? siCode : 0);
        address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
        // For a bad memory access the address that matters is the one touched.
        if ((code == SIGSEGV || code == SIGBUS) && record->NumberParameters >= 2)
            address = record->ExceptionInformation[1];
    }
    // Thread id at 0, code at 8, flags at 12 and address at 24. The nested record, the parameter
    // count and the parameters stay zero, and the context's size and place go at 160 and 164.
    std::memcpy(stream + 0, &info.ThreadId, 4);
    std::memcpy(stream + 8, &code, 4);
    std::memcpy(stream + 12, &flags, 4);
    std::memcpy(stream + 24, &address, 8);
    std::memcpy(stream + 160, &context.size, 4);
    std::memcpy(stream + 164, &context.rva, 4);
    return file.Append(stream, sizeof(stream));
}

int DescriptorOf(HANDLE file)
{
    // The descriptor comes from Win32CrashFileDescriptor first, then from an ordinary file object;
    // -1 when neither knows the handle.
    const int fd = Win32CrashFileDescriptor(file);
    if (fd >= 0) return fd;
    auto object = Win32LookupHandleAs<CWin32File>(file);
    return object ? object->fd : -1;
}

} // namespace

BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, PMINIDUMP_USER_STREAM_INFORMATION userStreams,
                       PMINIDUMP_CALLBACK_INFORMATION callback)
{
    const uint32_t self = static_cast<uint32_t>(getpid());
    // Only the calling process can be dumped, and user streams and callbacks are refused.
    if (processId != self || userStreams || callback) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const int fd = DescriptorOf(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool idle = false;
    // Moves the flag from false to true in one step. It fails while another dump is running, and
    // the failed attempt leaves the flag set.
    if (!g_writing.compare_exchange_strong(idle, true)) {
        SetLastError(170u); // ERROR_BUSY
        return FALSE;
    }
    CDumpFile out(fd);
    uint32_t directory[kMaxStreams * 3];
    int streams = 0;
    // Each directory entry is three 32-bit values (kind, size, place), 12 bytes in all.
    auto add = [&](uint32_t kind, CDumpLocation at) {
        directory[streams * 3] = kind;
        directory[streams * 3 + 1] = at.size;
        directory[streams * 3 + 2] = at.rva;
        ++streams;
    };
    const bool withException = exception && exception->ExceptionPointers;
    const int planned = withException ? 10 : 9;
    // The header is 32 bytes and then 12 bytes per planned entry: 152 bytes with an exception, 140
    // without.
    out.Reserve(32 + planned * 12);
    DumpClearRanges();

    CDumpMaps maps;
    DumpReadMaps(maps);
    add(SystemInfoStream, DumpWriteSystemInfo(out));
    add(MiscInfoStream, DumpWriteMiscInfo(out, self));
    const CONTEXT* faultContext = withException ? exception->ExceptionPointers->ContextRecord : nullptr;
    CDumpLocation faultContextAt = {0, 0};
    // The thread list comes before the exception stream, because it fills faultContextAt, where
    // the exception stream points for the faulting thread's context.
    add(ThreadListStream,
        DumpWriteThreadList(out, maps, withException ? exception->ThreadId : 0, faultContext, &faultContextAt));
    if (withException) add(ExceptionStream, WriteException(out, *exception, faultContextAt));
    add(ModuleListStream, DumpWriteModuleList(out, maps));
    // Data segments get no directory entry of their own; they are written before the memory list
    // stream.
    if (type & (MiniDumpWithDataSegs | MiniDumpWithFullMemory)) DumpWriteDataSegments(out, maps);
    add(MemoryListStream, DumpWriteMemoryList(out));
    add(LinuxMaps, DumpWriteProcFile(out, "/proc/self/maps"));
    add(LinuxProcStatus, DumpWriteProcFile(out, "/proc/self/status"));
    add(LinuxAuxv, DumpWriteProcFile(out, "/proc/self/auxv"));
    add(LinuxCmdLine, DumpWriteProcFile(out, "/proc/self/cmdline"));

    // The time is stored as whole seconds, cut to 32 bits.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // MINIDUMP_HEADER: signature, version, stream count, directory place, checksum, time, flags.
    uint32_t header[8] = {kSignature,
                          kVersion,
                          static_cast<uint32_t>(streams),
                          32,
                          0,
                          static_cast<uint32_t>(now.tv_sec),
                          static_cast<uint32_t>(type),
                          0};
    // The directory is written with the real stream count, and the header is written last.
    out.WriteAt(32, directory, static_cast<size_t>(streams) * 12);
    out.WriteAt(0, header, sizeof(header));
    const bool ok = !out.Failed();
    // The flag is cleared whether the writes failed or not, so a failed dump does not block later
    // ones.
    g_writing.store(false);
    if (!ok) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
