#pragma once
#include "WinTypes.h"

// Calls for code that runs inside the unhandled-exception filter. The crashed
// thread may hold any lock there, the heap's among them, so these allocate nothing
// and lock nothing. What they need from the rest of the layer (the Linux form of
// folders, the clock, the environment) is captured beforehand by the Prepare calls,
// which run in normal code, before a crash.

// Remembers a folder (Windows form) so that the crash calls can reach files in it
// and below it; up to 8 folders. False when the folder has no Linux form.
BOOL Win32PrepareCrashFolder(LPCWSTR folder);
// Captures the layer's clock and the local time offsets of the coming year.
void Win32PrepareCrashClock();

// True while a tracer is attached to the process (TracerPid of /proc/self/status).
BOOL CrashIsDebuggerPresent();
// The prepared clock: milliseconds since 1970-01-01 UTC, and the local time.
LONGLONG CrashGetUnixTimeMs();
void CrashGetLocalTime(LPSYSTEMTIME time);

// Creates a folder of a prepared tree with its missing parents; true when it exists.
BOOL CrashCreateDirectoryTree(LPCWSTR folder);
// Opens a file below a prepared folder: GENERIC_WRITE with CREATE_ALWAYS, or
// GENERIC_READ with OPEN_EXISTING (where a name ending in ".exe" also finds the
// program without the suffix). INVALID_HANDLE_VALUE on failure. At most 4 are open.
HANDLE CrashCreateFileW(LPCWSTR path, DWORD access, DWORD creation);
BOOL CrashWriteFile(HANDLE file, LPCVOID data, DWORD size);
BOOL CrashCloseHandle(HANDLE file);
// The descriptor behind a handle of CrashCreateFileW, -1 for any other value.
int Win32CrashFileDescriptor(HANDLE file);

// Starts a program below a prepared folder (".exe" optional) with parameters split
// by the Windows rules, hidden (standard streams on /dev/null), inheriting no
// handle, as a process of its own that outlives this one. True once it runs.
BOOL CrashStartProcessW(LPCWSTR program, LPCWSTR parameters);
// Writes text to standard error when LAUNCHER_DEBUG_OUTPUT was set at preparation.
void CrashOutputDebugStringW(LPCWSTR text);
