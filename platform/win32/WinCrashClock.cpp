#include "WinClock.h"
#include "WinCrashSafe.h"
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Local time offsets from a moment on: offset[i] holds from since[i] on.
const int kMaxSpans = 6;
struct COffsetTable {
    int64_t since[kMaxSpans];
    int64_t offset[kMaxSpans];
    int count;
};

std::mutex g_clockPrepareLock;
// Every prepared clock stays alive for the whole process: a crash call may still
// use the plain pointer it read before the next preparation.
std::vector<std::shared_ptr<IWin32Clock>>* g_heldClocks = nullptr;
IWin32Clock* g_clock = nullptr;
COffsetTable g_offsets[2];
int g_activeTable = -1;

const int64_t kDay = 86400;

// The first second after from, up to to, at which the offset differs from from's.
int64_t FindChange(IWin32Clock& clock, int64_t from, int64_t to)
{
    const int64_t base = clock.LocalOffsetSeconds(from);
    while (to - from > 1) {
        const int64_t mid = from + (to - from) / 2;
        if (clock.LocalOffsetSeconds(mid) == base)
            from = mid;
        else
            to = mid;
    }
    return to;
}

void Fill(IWin32Clock& clock, COffsetTable& table)
{
    int64_t now = clock.UnixMicros() / 1000000;
    table.count = 0;
    table.since[0] = INT64_MIN;
    table.offset[0] = clock.LocalOffsetSeconds(now);
    table.count = 1;
    // Day by day over the coming year: a day whose end differs from its start holds a change.
    for (int64_t day = now; day < now + 400 * kDay && table.count < kMaxSpans; day += kDay) {
        if (clock.LocalOffsetSeconds(day + kDay) == clock.LocalOffsetSeconds(day)) continue;
        const int64_t at = FindChange(clock, day, day + kDay);
        table.since[table.count] = at;
        table.offset[table.count] = clock.LocalOffsetSeconds(at);
        ++table.count;
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

void Win32PrepareCrashClock()
{
    std::lock_guard<std::mutex> lock(g_clockPrepareLock);
    std::shared_ptr<IWin32Clock> clock = Win32GetClock();
    const int next = g_activeTable == 0 ? 1 : 0;
    Fill(*clock, g_offsets[next]);
    if (!g_heldClocks) g_heldClocks = new std::vector<std::shared_ptr<IWin32Clock>>;
    if (g_clock != clock.get()) g_heldClocks->push_back(clock);
    __atomic_store_n(&g_clock, clock.get(), __ATOMIC_RELEASE);
    __atomic_store_n(&g_activeTable, next, __ATOMIC_RELEASE);
}

LONGLONG CrashGetUnixTimeMs()
{
    IWin32Clock* clock = __atomic_load_n(&g_clock, __ATOMIC_ACQUIRE);
    if (clock) return clock->UnixMicros() / 1000;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CrashGetLocalTime(LPSYSTEMTIME time)
{
    const int64_t ms = CrashGetUnixTimeMs();
    const int64_t secs = FloorDiv(ms, 1000);
    int64_t offset = 0;
    const int active = __atomic_load_n(&g_activeTable, __ATOMIC_ACQUIRE);
    if (active >= 0) {
        const COffsetTable& t = g_offsets[active];
        for (int i = 0; i < t.count; ++i) {
            if (secs >= t.since[i]) offset = t.offset[i];
        }
    }
    const int64_t local = secs + offset;
    const int64_t days = FloorDiv(local, kDay);
    const int64_t inDay = local - days * kDay;
    int year, month, day;
    CivilFromDays(days, year, month, day);
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    time->wDay = static_cast<WORD>(day);
    time->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    time->wHour = static_cast<WORD>(inDay / 3600);
    time->wMinute = static_cast<WORD>((inDay / 60) % 60);
    time->wSecond = static_cast<WORD>(inDay % 60);
    time->wMilliseconds = static_cast<WORD>(ms - secs * 1000);
}
