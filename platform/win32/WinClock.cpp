/*
 * Win32 time functions backed by a replaceable IWin32Clock held in a global slot under
 * g_clockMutex; by default a real clock reads CLOCK_REALTIME and CLOCK_MONOTONIC. Wall-clock calls
 * convert the clock's Unix microseconds into SYSTEMTIME or FILETIME, while tick and Sleep calls
 * use its monotonic side. QueryPerformanceCounter reads CLOCK_MONOTONIC directly instead of the
 * installed clock.
 */
#include "WinClock.h"
#include "WinFile.h"
#include <ctime>
#include <mutex>
#include <thread>

namespace {

class CRealClock : public IWin32Clock {
public:
    int64_t UnixMicros() override
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    }
    int64_t LocalOffsetSeconds(int64_t unixSeconds) override
    {
        time_t t = static_cast<time_t>(unixSeconds);
        struct tm local;
        localtime_r(&t, &local);
        // tm_gmtoff is the zone's offset east of UTC in seconds for that instant.
        return local.tm_gmtoff;
    }
    ULONGLONG TickMs() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    void SleepMs(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::mutex g_clockMutex;
std::shared_ptr<IWin32Clock>& ClockSlot()
{
    // Never freed, so the slot outlives static destruction.
    static std::shared_ptr<IWin32Clock>* slot = new std::shared_ptr<IWin32Clock>(std::make_shared<CRealClock>());
    return *slot;
}

void FromUnixMicros(int64_t micros, LPSYSTEMTIME out)
{
    // Floor division for negative values: micros = -1 gives secs = -1 and rem = 999999, which is
    // 23:59:59.999 on 1969-12-31.
    int64_t secs = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    int64_t rem = micros - secs * 1000000;
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    gmtime_r(&t, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(rem / 1000);
}

} // namespace

void Win32SetClock(std::shared_ptr<IWin32Clock> clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // A null clock reinstalls a real clock.
    ClockSlot() = clock ? std::move(clock) : std::make_shared<CRealClock>();
}

std::shared_ptr<IWin32Clock> Win32GetClock()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    // Returns a shared_ptr copy, so a caller keeps using its clock even if another thread replaces
    // the slot meanwhile.
    return ClockSlot();
}

void GetSystemTime(LPSYSTEMTIME time)
{
    FromUnixMicros(Win32GetClock()->UnixMicros(), time);
}

void GetLocalTime(LPSYSTEMTIME time)
{
    auto clock = Win32GetClock();
    int64_t micros = clock->UnixMicros();
    // The offset is taken for the current second and added before the breakdown into fields.
    int64_t offset = clock->LocalOffsetSeconds(micros / 1000000);
    FromUnixMicros(micros + offset * 1000000, time);
}

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    int64_t micros = Win32GetClock()->UnixMicros();
    int64_t secs = micros / 1000000;
    *time = Win32FileTimeFromUnix(secs, static_cast<long>((micros - secs * 1000000) * 1000));
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft)
{
    // Days up to 31 are accepted in any month; timegm normalizes out-of-range fields, so February
    // 31 rolls into March.
    if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31) return FALSE;
    struct tm tm = {};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    time_t t = timegm(&tm);
    *ft = Win32FileTimeFromUnix(t, static_cast<long>(st->wMilliseconds) * 1000000);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st)
{
    if (!ft || !st) return FALSE;
    int64_t s;
    long ns;
    Win32FileTimeToUnix(*ft, s, ns);
    FromUnixMicros(s * 1000000 + ns / 1000, st);
    return TRUE;
}

DWORD GetTickCount()
{
    // Truncated to 32 bits, so it wraps after 2^32 ms, about 49.7 days.
    return static_cast<DWORD>(Win32GetClock()->TickMs());
}
ULONGLONG GetTickCount64()
{
    return Win32GetClock()->TickMs();
}
void Sleep(DWORD milliseconds)
{
    Win32GetClock()->SleepMs(milliseconds);
}

// Nanoseconds of CLOCK_MONOTONIC, matching the fixed frequency of 1e9 below; a virtual clock does
// not affect it.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}
