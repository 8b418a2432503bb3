#pragma once
#include <memory>
#include "WinTypes.h"

// The layer's one clock. Tests install a fixed or virtual clock; nullptr restores the real one.
class IWin32Clock {
public:
    virtual ~IWin32Clock() = default;
    // Microseconds since 1970-01-01 UTC.
    virtual int64_t UnixMicros() = 0;
    // Offset of local time from UTC, in seconds, at the given moment.
    virtual int64_t LocalOffsetSeconds(int64_t unixSeconds) = 0;
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG TickMs() = 0;
    virtual void SleepMs(DWORD ms) = 0;
};
void Win32SetClock(std::shared_ptr<IWin32Clock> clock);
std::shared_ptr<IWin32Clock> Win32GetClock();

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
