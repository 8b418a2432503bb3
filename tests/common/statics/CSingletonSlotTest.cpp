/*
 * Starts eight threads that block on one flag and are released at once, so their first calls to
 * CSingletonSlot::Get overlap. The test then checks that exactly one CCounted was built and that
 * every thread, and a later call, got the same pointer.
 */
#include "statics/CSingletonSlot.h"
#include <gtest/gtest.h>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

// Atomic, because the constructor may run on several threads at the same time if the slot builds
// more than one instance.
std::atomic<int> g_made{0};

struct CCounted {
    CCounted() { ++g_made; }
};

} // namespace

TEST(CSingletonSlotTest, SimultaneousFirstCallsMakeOneInstance)
{
    CSingletonSlot<CCounted> slot;
    std::mutex lock;
    std::condition_variable go;
    bool started = false;
    std::vector<CCounted*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> wait(lock);
                // Each thread waits here until the main thread sets started, so the Get calls race
                // instead of running one after another.
                go.wait(wait, [&] { return started; });
            }
            seen[i] = slot.Get();
        });
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        // The flag is set while the lock is held, so no waiting thread can miss it between
        // checking and sleeping.
        started = true;
    }
    go.notify_all();
    for (auto& t : threads) t.join();
    // Exactly one construction, even with eight simultaneous first calls.
    EXPECT_EQ(1, g_made.load());
    for (CCounted* p : seen) EXPECT_EQ(seen[0], p);
    EXPECT_EQ(seen[0], slot.Get());
}
