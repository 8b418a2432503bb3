#pragma once
#include <functional>
#include <string>
#include "WinTypes.h"

// Free space of the volume that holds path (an existing folder).
BOOL GetDiskFreeSpaceExW(LPCWSTR path, PULARGE_INTEGER availableToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
// Makes the free space of a drive ("C:", letter case ignored) a test's number: every path
// on it then reports availableBytes as available and free (the total stays the volume's).
// A negative value gives the drive back to the system.
void Win32SetDiskFreeSpaceOverride(const std::wstring& drive, long long availableBytes);

// Version resources: our own programs carry one with the build's version; other files have none.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

// Debugger output goes to the sink a test or the program installs (nowhere by default;
// to standard error when LAUNCHER_DEBUG_OUTPUT is set).
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);
void Win32SetDebugOutputSink(std::function<void(const std::string&)> sink);
// True while a tracer is attached (TracerPid of /proc/self/status), unless a test overrides it.
BOOL IsDebuggerPresent();
void Win32SetDebuggerPresentOverride(int present); // -1: ask the system
