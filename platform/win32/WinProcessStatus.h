#pragma once
#include "WinTypes.h"

// Looking at other processes through /proc.

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif

// The ids of the running processes, as many as fit into bytes; *bytesReturned tells
// how many bytes were filled.
BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* bytesReturned);
// A handle to a running process (close it with CloseHandle); null with
// ERROR_INVALID_PARAMETER when there is no such process.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
// The process's program in device form: the Windows form of its image with the drive
// replaced by QueryDosDeviceW's device, e.g. \Device\LauncherVolumeC\Games\game.exe. A
// Linux program without the suffix is named with ".exe", as Windows names programs.
// The number of characters written, 0 (ERROR_ACCESS_DENIED) when the image cannot be
// read, ERROR_INSUFFICIENT_BUFFER when it does not fit.
DWORD GetProcessImageFileNameW(HANDLE process, LPWSTR name, DWORD size);
// The device of a drive ("C:"): "\Device\LauncherVolume" and the letter, as a list
// ending in two NULs. The number of characters written, 0 for a drive that is not
// mapped (ERROR_FILE_NOT_FOUND) or a buffer too small (ERROR_INSUFFICIENT_BUFFER).
DWORD QueryDosDeviceW(LPCWSTR device, LPWSTR target, DWORD max);
