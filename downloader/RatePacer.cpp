#include "RatePacer.h"

#include <algorithm>
#include <chrono>

namespace DOWNLOADER {

RatePacer::RatePacer(Clock clock) : m_clock(std::move(clock)) {}

double RatePacer::Now() const
{
    if (m_clock) {
        return m_clock();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RatePacer::Reset()
{
    m_started = false;
    m_due = 0;
}

double RatePacer::OnData(long long bytes, double cap)
{
    if (cap <= 0) {
        m_started = false;
        return 0;
    }
    double now = Now();
    // Time lost while the network was slower than the cap may be made up only
    // up to the burst; otherwise a stall would be followed by a long run at
    // full speed.
    m_due = m_started ? std::max(m_due, now - kBurstSeconds) : now - kBurstSeconds;
    m_started = true;
    m_due += static_cast<double>(bytes) / cap;
    return std::max(0.0, m_due - now);
}

} // namespace DOWNLOADER
