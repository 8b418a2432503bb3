/*
 * Builds a fixed clock from a local date and time and installs it as the layer's clock. timegm
 * reads the fields as if they were UTC, and subtracting the offset then gives true UTC: 09:05
 * local at +3600 s is stored as 08:05 UTC.
 */
#include "FixedClock.h"
#include <ctime>

std::shared_ptr<CFixedClock> CFixedClock::Install(int year, int month, int day, int hour, int minute, int second,
                                                  int millisecond, int offsetSeconds)
{
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    int64_t localSeconds = timegm(&tm);
    auto clock = std::make_shared<CFixedClock>();
    clock->m_offset = offsetSeconds;
    // Microseconds since the Unix epoch, with the milliseconds added as 1000 µs each.
    clock->m_micros = (localSeconds - offsetSeconds) * 1000000 + static_cast<int64_t>(millisecond) * 1000;
    Win32SetClock(clock);
    return clock;
}
