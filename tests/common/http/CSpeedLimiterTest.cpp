#include "http/CSpeedLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A transfer on a simulated clock: the network hands over blocks as fast as linkSpeed
// allows (except during a stall), the transfer waits as the limiter says in slices of
// at most 50 ms, and each sleep overruns by up to 5 ms, as real sleeps do.
struct Simulation {
    double now = 0;
    std::vector<std::pair<double, size_t>> blocks; // arrival time and size

    void Run(CSpeedLimiter& limiter, double seconds, double linkSpeed, size_t block, double stallFrom = -1,
             double stallTo = -1)
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> overrun(0, 0.005);
        while (now < seconds) {
            if (now >= stallFrom && now < stallTo) now = stallTo;
            now += block / linkSpeed;
            blocks.emplace_back(now, block);
            double wait = limiter.OnData(block);
            while (wait > 0) {
                now += std::min(wait, 0.05) + overrun(random);
                wait = limiter.Remaining();
            }
        }
    }
    // Bytes that arrived in [from, from + length).
    double BytesIn(double from, double length) const
    {
        double bytes = 0;
        for (const auto& b : blocks)
            if (b.first >= from && b.first < from + length) bytes += static_cast<double>(b.second);
        return bytes;
    }
};

TEST(CSpeedLimiter, HoldsTheLimitOverEveryTenSecondWindow)
{
    for (long long limit : {512LL * 1024, 2048LL * 1024}) {
        Simulation sim;
        CSpeedLimiter limiter([&] { return sim.now; });
        limiter.SetLimit(limit);
        sim.Run(limiter, 60, 200e6, 16384);
        double lowest = 1e300, highest = 0;
        for (double from = 0; from + 10 <= 60; from += 0.25) {
            double rate = sim.BytesIn(from, 10) / 10;
            lowest = std::min(lowest, rate);
            highest = std::max(highest, rate);
        }
        EXPECT_GE(lowest, limit * 0.95) << limit;
        EXPECT_LE(highest, limit * 1.05) << limit;
    }
}

TEST(CSpeedLimiter, CatchesUpAfterAStallOnlyByTheBurst)
{
    const long long limit = 512 * 1024;
    Simulation sim;
    CSpeedLimiter limiter([&] { return sim.now; });
    limiter.SetLimit(limit);
    sim.Run(limiter, 40, 200e6, 16384, 10, 14);
    for (double from = 0; from + 10 <= 40; from += 0.25) EXPECT_LE(sim.BytesIn(from, 10) / 10, limit * 1.05) << from;
    // A second right after the stall carries no more than the limit and the burst.
    EXPECT_LE(sim.BytesIn(14, 1), limit * (1 + CSpeedLimiter::kBurstSeconds) + 16384);
}

TEST(CSpeedLimiter, SlowNetworkIsNeverHeldBack)
{
    Simulation sim;
    CSpeedLimiter limiter([&] { return sim.now; });
    limiter.SetLimit(2048 * 1024);
    sim.Run(limiter, 10, 1e6, 16384); // the link is slower than the limit
    EXPECT_NEAR(sim.BytesIn(0, 10) / 10, 1e6, 1e6 * 0.01);
}

TEST(CSpeedLimiter, NoLimitAndLimitChanges)
{
    double now = 0;
    CSpeedLimiter limiter([&] { return now; });
    EXPECT_EQ(limiter.OnData(1 << 20), 0); // no limit set
    limiter.SetLimit(-5);
    EXPECT_EQ(limiter.GetLimit(), 0);
    EXPECT_EQ(limiter.OnData(1 << 20), 0);
    limiter.SetLimit(100 * 1024);
    EXPECT_EQ(limiter.OnData(20480), 0); // within the first burst
    EXPECT_NEAR(limiter.OnData(102400), 1.0, 1e-9);
    now = 0.5;
    EXPECT_NEAR(limiter.Remaining(), 0.5, 1e-9);
    limiter.SetLimit(0);
    EXPECT_EQ(limiter.Remaining(), 0);
    limiter.SetLimit(100 * 1024);
    limiter.Reset();
    EXPECT_EQ(limiter.OnData(20480), 0);
}

// The sliced downloader sets each slice's share of the limit before every block, and the
// share may change or be lifted while the slice runs.
TEST(CSpeedLimiter, HoldsALimitSetBeforeEveryBlockAndForgivesOnlyAShortStall)
{
    double now = 100.0;
    CSpeedLimiter limiter([&now] { return now; });
    const long long limit = 100000;
    // A fast network: every block arrives as soon as the limiter allows.
    double taken = 0;
    double windowStart = now;
    while (now - windowStart < 10.0) {
        limiter.SetLimit(limit);
        double wait = limiter.OnData(16384);
        taken += 16384;
        now += wait;
    }
    double rate = taken / (now - windowStart);
    EXPECT_LT(rate, limit * 1.03);
    EXPECT_GT(rate, limit * 0.97);
    // After a stall of five seconds only the burst is given back at once.
    now += 5.0;
    double burst = 0;
    while (limiter.SetLimit(limit), limiter.OnData(16384) == 0) {
        burst += 16384;
    }
    EXPECT_LE(burst, limit * CSpeedLimiter::kBurstSeconds + 16384);
    // No limit: never a wait.
    limiter.SetLimit(0);
    EXPECT_EQ(limiter.OnData(1 << 20), 0);
    limiter.SetLimit(-1);
    EXPECT_EQ(limiter.OnData(1 << 20), 0);
}

} // namespace
