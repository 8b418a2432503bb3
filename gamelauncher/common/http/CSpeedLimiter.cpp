#include "http/CSpeedLimiter.h"

#include <algorithm>

CSpeedLimiter::CSpeedLimiter(Clock clock) : m_clock(std::move(clock)) {}

double CSpeedLimiter::Now() const
{
    if (m_clock) return m_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CSpeedLimiter::SetLimit(long long bytesPerSecond)
{
    m_limit = bytesPerSecond > 0 ? bytesPerSecond : 0;
}

void CSpeedLimiter::Reset()
{
    m_started = false;
    m_due = 0;
}

double CSpeedLimiter::OnData(size_t bytes)
{
    if (m_limit <= 0) {
        m_started = false;
        return 0;
    }
    const double now = Now();
    // Time lost while the network was slower than the limit may be made up only up to
    // the burst; otherwise a stall would be followed by a long run at full speed.
    m_due = m_started ? std::max(m_due, now - kBurstSeconds) : now - kBurstSeconds;
    m_started = true;
    m_due += static_cast<double>(bytes) / static_cast<double>(m_limit);
    return std::max(0.0, m_due - now);
}

double CSpeedLimiter::Remaining() const
{
    if (m_limit <= 0 || !m_started) return 0;
    return std::max(0.0, m_due - Now());
}
