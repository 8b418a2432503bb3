#pragma once
#include "WinTypes.h"

#define TH32CS_SNAPPROCESS 0x00000002u
#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24u
#endif

struct PROCESSENTRY32W {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONG_PTR th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;

// A snapshot of the running processes (only TH32CS_SNAPPROCESS), each with its
// id, its parent's id, its thread count and its executable's file name. Close
// it with CloseHandle; INVALID_HANDLE_VALUE when it cannot be taken.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);

// The snapshot's first and next process; FALSE with ERROR_NO_MORE_FILES after
// the last, with ERROR_BAD_LENGTH when entry->dwSize is not the entry's size.
BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);
