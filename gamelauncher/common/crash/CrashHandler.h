#pragma once
#include <Win32.h>
#include <WinCrash.h>

// The process's unhandled-exception filter, registered first thing at start-up.
// Under a debugger it leaves the crash to the debugger (EXCEPTION_CONTINUE_SEARCH);
// otherwise it notes the crash time and returns WriteMiniDumpAndReport's answer.
LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* info);

// Writes the minidump into "LauncherLog\dump" of the program folder, starts the
// uploader "Wrenlow32.exe" beside the program with the enciphered dump path, object
// key and storage type, and leaves the crash event for the next run (see
// CrashEvents.h). It runs inside the signal handler of the crash, so it only does
// signal-safe work, on the plan that PrepareCrashReport made. Without a plan, with
// a dump path over 259 characters or when the dump file cannot be created, nothing
// is written, started or reported. Always EXCEPTION_EXECUTE_HANDLER.
LONG WriteMiniDumpAndReport(EXCEPTION_POINTERS* info);

// The crash time of this process in milliseconds since 1970 (UTC), 0 before a crash.
LONGLONG GetCrashTimeMs();

// The uploader's command line that this process's crash built ("--dump_path %s
// --oss_key %s --oss_type %s" with the enciphered values), "" before a crash or when
// it could not be built. For the record; the crash filter does not read it.
const wchar_t* GetCrashUploaderCommandLine();
