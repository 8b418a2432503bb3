#pragma once
#include <string>
#include "WinTypes.h"

// The running program in Windows form (its Linux file, no ".exe"). Tests may set
// another path before anything asks for it.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleBaseNameA(HANDLE process, HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandleW(LPCWSTR name);
void Win32SetModulePath(const std::wstring& path);
