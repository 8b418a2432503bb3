#pragma once
#include "WinError.h"
#include "WinTypes.h"

// Starting a program as a process of its own (CreateProcessW) on Linux.

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// Runs applicationName (Windows form; a program named "x.exe" is found as "x" when only
// that exists) with the parameters of commandLine split by the Windows rules (its first
// piece is the program's own name and is not passed on; null: no parameters), in
// directory (null: the caller's current folder), with the caller's environment
// (environment must be null) and its standard streams on /dev/null; handles and the
// start-up information are not used. A program file without its run bit (an ELF file or a
// "#!" script, as archives of Windows files unpack them) gets it, since Windows starts any
// program file. The process runs on its own (nobody has to reap it);
// hProcess is signalled once it has ended, hThread names its first thread, both closed
// with CloseHandle. FALSE with ERROR_FILE_NOT_FOUND when there is no such program,
// ERROR_ACCESS_DENIED when it is no regular file or cannot be made runnable,
// ERROR_BAD_EXE_FORMAT when it is no program or does not start, ERROR_INVALID_PARAMETER for what this subset does not take. Any thread.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
