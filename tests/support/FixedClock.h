#pragma once
#include <Win32.h>
#include <atomic>
#include <memory>

// A clock that stands still until told to move; Sleep moves it at once.
// Install() makes it the layer's clock until the object is destroyed.
class CFixedClock : public IWin32Clock, public std::enable_shared_from_this<CFixedClock> {
public:
    // Local time as given, with local time offsetSeconds ahead of UTC.
    static std::shared_ptr<CFixedClock> Install(int year, int month, int day, int hour, int minute, int second,
                                                int millisecond, int offsetSeconds = 0);
    ~CFixedClock() override = default;
    void Advance(int64_t milliseconds)
    {
        m_micros += milliseconds * 1000;
        m_tick += milliseconds;
    }

    int64_t UnixMicros() override { return m_micros; }
    int64_t LocalOffsetSeconds(int64_t) override { return m_offset; }
    ULONGLONG TickMs() override { return static_cast<ULONGLONG>(m_tick.load()); }
    void SleepMs(DWORD ms) override { Advance(ms); }

private:
    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_tick{1000};
    int64_t m_offset = 0;
};

// Restores the real clock when it goes out of scope.
struct CClockGuard {
    ~CClockGuard() { Win32SetClock(nullptr); }
};
