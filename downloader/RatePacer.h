#pragma once
#include <functional>

namespace DOWNLOADER {

// Paces one transfer to a byte rate. After each received block the transfer
// asks how long to hold back; the bytes taken never run ahead of the rate by
// more than a short burst, so every window of a few seconds carries the cap
// within a few per cent. libcurl's own receive cap overshoots by far more.
class RatePacer {
public:
    using Clock = std::function<double()>; // seconds on a monotonic clock

    // clock defaults to the steady clock.
    explicit RatePacer(Clock clock = Clock());

    // Records a block of bytes taken now under a cap in bytes per second (0 or
    // less: no cap) and returns the seconds to wait before taking more.
    double OnData(long long bytes, double cap);
    // Forgets the history: the next block starts a new measurement.
    void Reset();
    // The clock's current reading.
    double Now() const;

    // Time that a transfer which fell behind may make up, in seconds.
    static constexpr double kBurstSeconds = 0.2;

private:
    Clock m_clock;
    double m_due = 0; // when the bytes taken so far are paid for
    bool m_started = false;
};

} // namespace DOWNLOADER
