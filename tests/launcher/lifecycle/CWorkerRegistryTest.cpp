/*
 * Checks a registry that counts named worker threads and jobs until they end. StartThread and
 * BeginJob add a name to Running. A thread leaves when its procedure returns or throws, and a job
 * leaves when EndJob is called. WaitForAll reports whether the count reached zero within the given
 * time, and after Close nothing new is started.
 */
#include "CWorkerRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

struct CGate {
    std::atomic<bool> open{false};
    std::atomic<int> runs{0};
};

DWORD WINAPI WaitAtGate(LPVOID parameter)
{
    auto* gate = static_cast<CGate*>(parameter);
    while (!gate->open) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++gate->runs;
    return 7;
}

DWORD WINAPI Throw(LPVOID)
{
    throw std::runtime_error("worker trouble");
}

} // namespace

TEST(CWorkerRegistryTest, CountsWorkersUntilTheyEndAndWaitsForThem)
{
    CWorkerRegistry registry;
    CGate gate;
    HANDLE first = registry.StartThread("unpack", &WaitAtGate, &gate);
    HANDLE second = registry.StartThread("version check", &WaitAtGate, &gate);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const int job = registry.BeginJob("cloud configuration");
    EXPECT_EQ((std::vector<std::string>{"unpack", "version check", "cloud configuration"}), registry.Running());
    // 50 ms is not enough while the gate holds both threads.
    EXPECT_FALSE(registry.WaitForAll(50));

    gate.open = true;
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(first, 5000));
    DWORD code = 0;
    GetExitCodeThread(first, &code);
    EXPECT_EQ(7u, code);
    EXPECT_FALSE(registry.WaitForAll(50)); // the job still runs
    registry.EndJob(job);
    registry.EndJob(job); // a second end changes nothing
    EXPECT_TRUE(registry.WaitForAll(5000));
    EXPECT_TRUE(registry.Running().empty());
    EXPECT_EQ(2, gate.runs);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(CWorkerRegistryTest, ClosedRegistryStartsNothing)
{
    CWorkerRegistry registry;
    CGate gate;
    gate.open = true;
    registry.Close();
    EXPECT_TRUE(registry.IsClosed());
    EXPECT_EQ(nullptr, registry.StartThread("late", &WaitAtGate, &gate));
    // A closed registry returns a null handle and job id 0 instead of starting anything.
    EXPECT_EQ(0, registry.BeginJob("late job"));
    EXPECT_TRUE(registry.WaitForAll(0));
    // The pause gives a thread started by mistake time to raise runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, gate.runs);
}

TEST(CWorkerRegistryTest, WorkerThatThrowsIsCaughtAndCountedOut)
{
    CWorkerRegistry registry;
    HANDLE thread = registry.StartThread("thrower", &Throw, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_TRUE(registry.WaitForAll(5000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 5000));
    CloseHandle(thread);
}
