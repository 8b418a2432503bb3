#pragma once

#include <chrono>
#include <functional>

// Paces a transfer to a byte rate. After each block the transfer asks how long to wait;
// the bytes taken never run ahead of the rate by more than a short burst, so any window
// of ten seconds carries the limit within a few per cent. libcurl's own receive cap
// overshoots by far more, so transfers with a limit use this instead.
class CSpeedLimiter {
public:
    using Clock = std::function<double()>; // seconds on a monotonic clock

    // clock defaults to std::chrono::steady_clock.
    explicit CSpeedLimiter(Clock clock = Clock());

    // bytesPerSecond 0 or less means no limit. A change applies to the next block.
    void SetLimit(long long bytesPerSecond);
    long long GetLimit() const { return m_limit; }
    // Starts a new transfer: no credit, no debt.
    void Reset();
    // Records a block taken now; returns the seconds to wait before taking more.
    double OnData(size_t bytes);
    // Seconds still to wait after the last block (0 when none).
    double Remaining() const;
    // The clock's current reading, in seconds.
    double Now() const;

    // The credit that a transfer which fell behind may use to catch up, in seconds.
    static constexpr double kBurstSeconds = 0.2;

private:
    Clock m_clock;
    long long m_limit = 0;
    double m_due = 0; // when the bytes taken so far are paid for
    bool m_started = false;
};
