#pragma once
#include "WinCrash.h"

enum MINIDUMP_TYPE {
    MiniDumpNormal = 0x00000000,
    MiniDumpWithDataSegs = 0x00000001,
    MiniDumpWithFullMemory = 0x00000002,
};

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId;
    PEXCEPTION_POINTERS ExceptionPointers;
    BOOL ClientPointers;
};
typedef MINIDUMP_EXCEPTION_INFORMATION* PMINIDUMP_EXCEPTION_INFORMATION;
struct MINIDUMP_USER_STREAM_INFORMATION;
struct MINIDUMP_CALLBACK_INFORMATION;
typedef MINIDUMP_USER_STREAM_INFORMATION* PMINIDUMP_USER_STREAM_INFORMATION;
typedef MINIDUMP_CALLBACK_INFORMATION* PMINIDUMP_CALLBACK_INFORMATION;

// Writes a minidump of the calling process into file, in the format that minidump
// readers (debuggers, stack walkers) take for a Linux process: system information,
// the process id, the exception with the faulting thread's context when exception
// is given, every thread with its registers and stack (threads that are not the
// caller or the faulting one give what the kernel shows of them: stack and
// instruction pointer while they wait in a system call), the loaded modules with
// their build ids, the memory list, and the process's maps, status, auxiliary
// vector and command line. MiniDumpWithDataSegs adds the modules' writable data.
// Only the current process can be written; user streams and callbacks are not
// supported (they must be null). The file is a handle of CrashCreateFileW or of
// CreateFileW; with the former the call is signal-safe, so the unhandled-exception
// filter may use it. False (with the last error set) when the dump is incomplete.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
                       PMINIDUMP_EXCEPTION_INFORMATION exception, PMINIDUMP_USER_STREAM_INFORMATION userStreams,
                       PMINIDUMP_CALLBACK_INFORMATION callback);
