#include "RatePacer.h"

#include <algorithm>
#include <chrono>

namespace DOWNLOADER {

RatePacer::RatePacer(Clock clock) : clock_(std::move(clock)) {}

double RatePacer::Now() const
{
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RatePacer::Reset()
{
    started_ = false;
    due_ = 0;
}

double RatePacer::OnData(long long bytes, double cap)
{
    if (cap <= 0) {
        started_ = false;
        return 0;
    }
    double now = Now();
    // Time lost while the network was slower than the cap may be made up only
    // up to the burst; otherwise a stall would be followed by a long run at
    // full speed.
    due_ = started_ ? std::max(due_, now - kBurstSeconds) : now - kBurstSeconds;
    started_ = true;
    due_ += static_cast<double>(bytes) / cap;
    return std::max(0.0, due_ - now);
}

} // namespace DOWNLOADER
