#pragma once
#include "WinTypes.h"
#include <string>

// Events and mutexes. A named mutex is shared across processes through a lock
// file in the user's runtime folder: the second CreateMutexW with the same name,
// in any process, sets ERROR_ALREADY_EXISTS while the first one's handle is open.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
#define MUTEX_ALL_ACCESS 0x1F0001u
#define EVENT_ALL_ACCESS 0x1F0003u

struct CRITICAL_SECTION {
    void* impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// The folder that holds the layer's cross-process lock files (created on demand), from
// LAUNCHER_RUNTIME_DIR or the user's runtime folder at the first call.
const char* Win32RuntimeFolder();
// name in UTF-8 with every byte but letters, digits, '-', '_' and '.' written as %XX: one
// element of a path, whatever the name holds.
std::string Win32SafeNameElement(const std::wstring& name);
// For tests that change LAUNCHER_RUNTIME_DIR: the next call reads the environment again.
// No other thread may use the folder meanwhile.
void Win32ForgetRuntimeFolder();
