#pragma once
#include "WinTypes.h"

// Looking up functions of system modules by name. The only module here is the
// program itself: other names, "kernel32.dll" among them, are not found, so
// code that probes the system for optional functions finds none.

typedef void (*FARPROC)();

// The program's module for null, else null with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR name);

// An exported function of the program's module, or null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
