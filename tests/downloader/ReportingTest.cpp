/*
 * Tests the background reporting threads. ProgressHandler passes total and downloaded bytes, read
 * from a SliceManager's slices, to progressFunctor. SpeedHandler sums each slice's measuredSpeed
 * into speedFunctor and currentDownloadSpeed. Each handler's thread stops when finishedEvent or an
 * outside stopEvent is set, and no report follows once the handler's scope has ended. Reports are
 * collected under a mutex because the functors run on those threads, and WaitFor polls where a
 * report must arrive. A last test checks that FormatLog writes long formatted text whole to its
 * sink and to the debug output.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DownloadLog.h"
#include "DownloaderSandbox.h"
#include "ProgressHandler.h"
#include "Slice.h"
#include "SliceManager.h"
#include "SpeedHandler.h"
#include "Win32.h"

using namespace DOWNLOADER;

namespace {
// Waits up to five seconds for a condition that another thread makes true.
template <typename Condition>
bool WaitFor(Condition condition)
{
    // A steady clock, so a change of wall time cannot shorten or stretch the five-second limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The threads of this process as the kernel lists them.
size_t ThreadCount()
{
    size_t count = 0;
    // Linux lists one entry per thread of the process under /proc/self/task, so counting the
    // entries gives the live thread count.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}
} // namespace

class Reporting : public DownloaderSandbox {
protected:
    void SetUp() override
    {
        DownloaderSandbox::SetUp();
        m_run.reset(new RunningOptions(Win("r.bin")));
        // Three fixed slices, as the speed test asserts for a 300-byte manager.
        m_run->options.slicePolicy = FixedSliceNum;
        m_run->options.slicePolicyValue = 3;
    }

    // Builds a manager of the given size along with its temporary file. A size of -1 yields a
    // single slice, as the unknown-size test asserts.
    std::shared_ptr<SliceManager> Manager(long long size)
    {
        auto manager = std::make_shared<SliceManager>(&m_run->options, "");
        manager->SetFileSize(size);
        EXPECT_EQ(manager->CreateTmpFile(true), SUCCESSED);
        return manager;
    }

    std::unique_ptr<RunningOptions> m_run;
    // Guards m_reports, which the progress thread fills while the test thread reads it.
    std::mutex m_mutex;
    std::vector<std::pair<long long, long long>> m_reports;
};

TEST_F(Reporting, ProgressReportsTotalAndDownloadedUntilFinished)
{
    auto manager = Manager(300);
    manager->Slices()[0]->AllocateCache(100);
    // The downloaded count includes cached bytes. The 40 bytes in slice 0's cache plus the 60
    // written to slice 2 make the 100 of the first report.
    manager->Slices()[0]->WriteBuffer(std::string(40, 'a').data(), 40);
    manager->Slices()[2]->WriteBuffer(std::string(60, 'c').data(), 60);
    m_run->options.progressFunctor = [this](long long total, long long done) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.emplace_back(total, done);
    };
    {
        ProgressHandler handler(&m_run->options, manager);
        ASSERT_TRUE(WaitFor([this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return !m_reports.empty();
        }));
        // Set inside the scope, so the handler's thread is told to stop before the handler is
        // destroyed at the closing brace.
        m_run->options.finishedEvent.set();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(m_reports[0], std::make_pair(300LL, 100LL));
    size_t count = m_reports.size();
    // No report arrives in the 600 ms after the handler is gone, so its thread no longer calls the
    // functor.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m_reports.size(), count);
}

TEST_F(Reporting, RunEndingWithinHalfASecondMakesNoReport)
{
    auto manager = Manager(300);
    std::atomic<int> calls{0};
    m_run->options.progressFunctor = [&](long long, long long) { ++calls; };
    {
        ProgressHandler handler(&m_run->options, manager);
        // The run ends at once and no report is made, so the first report waits at least half a
        // second.
        m_run->options.finishedEvent.set();
    }
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(Reporting, UnknownSizeReportsTheAnnouncedTotalOnceKnown)
{
    auto manager = Manager(-1);
    ASSERT_EQ(manager->Slices().size(), 1u);
    manager->Slices()[0]->WriteBuffer("abc", 3);
    m_run->options.progressFunctor = [this](long long total, long long done) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.emplace_back(total, done);
    };
    ProgressHandler handler(&m_run->options, manager);
    // While the total is unknown, 700 ms pass without any report.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_TRUE(m_reports.empty());
    }
    // Once the slice announces a total, the next report uses it together with the 3 bytes written:
    // (5000, 3).
    manager->Slices()[0]->announcedTotal = 5000;
    ASSERT_TRUE(WaitFor([this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_reports.empty();
    }));
    m_run->options.finishedEvent.set();
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(m_reports[0], std::make_pair(5000LL, 3LL));
}

TEST_F(Reporting, SpeedIsReportedOnlyWhenTheSumChanges)
{
    auto manager = Manager(300);
    ASSERT_EQ(manager->Slices().size(), 3u);
    // Each speed is cut to a whole number before summing: 100000 + 200000 + 300000 gives the
    // expected 600000. Summing the doubles first would give 600001.8.
    manager->Slices()[0]->measuredSpeed = 100000.7;
    manager->Slices()[1]->measuredSpeed = 200000.2;
    manager->Slices()[2]->measuredSpeed = 300000.9;
    std::vector<long long> speeds;
    m_run->options.speedFunctor = [&](long long speed) {
        std::lock_guard<std::mutex> lock(m_mutex);
        speeds.push_back(speed);
    };
    SpeedHandler handler(&m_run->options, manager);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !speeds.empty();
    }));
    // 1.1 seconds of unchanged speed still leave one report, so a repeated sum is not reported
    // again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(speeds, std::vector<long long>({600000}));
    }
    EXPECT_EQ(m_run->options.currentDownloadSpeed.load(), 600000);
    for (const auto& slice : manager->Slices()) {
        // Dropping every slice to 0 changes the sum, which brings a second report of 0.
        slice->measuredSpeed = 0;
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return speeds.size() == 2;
    }));
    m_run->options.finishedEvent.set();
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(speeds[1], 0);
}

TEST_F(Reporting, OutsideStopEventEndsTheThreads)
{
    auto manager = Manager(300);
    Event stop(true);
    // The stop event is set before the handlers start. Both threads end within three seconds and
    // no progress is reported.
    m_run->options.stopEvent = &stop;
    std::atomic<int> calls{0};
    m_run->options.progressFunctor = [&](long long, long long) { ++calls; };
    auto begin = std::chrono::steady_clock::now();
    {
        ProgressHandler progress(&m_run->options, manager);
        SpeedHandler speed(&m_run->options, manager);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(Reporting, HandlersWithoutAManagerStartNoThread)
{
    auto manager = Manager(300);
    const size_t before = ThreadCount();
    {
        // A null options or null manager pointer starts no thread, as the unchanged task count
        // shows.
        ProgressHandler progress(&m_run->options, nullptr);
        SpeedHandler speed(nullptr, manager);
        EXPECT_EQ(ThreadCount(), before);
    }
    // The count does see a handler's thread: with both parts given each starts one.
    {
        ProgressHandler progress(&m_run->options, manager);
        SpeedHandler speed(&m_run->options, manager);
        EXPECT_EQ(ThreadCount(), before + 2);
        m_run->options.finishedEvent.set();
    }
    // A joined thread may still be leaving the task list for a moment.
    for (int i = 0; i < 250 && ThreadCount() != before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ThreadCount(), before);
}

TEST(DownloadLog, WritesLongTextsWholeToTheOutputAndTheDebugger)
{
    std::vector<std::string> debug;
    // Sends debug output to a vector so the test can see what FormatLog passes there.
    Win32SetDebugOutputSink([&](const std::string& text) { debug.push_back(text); });
    std::string line;
    std::string big(3000, 'x');
    // A 3000-character argument and a 64-bit value show that the formatted text is neither cut nor
    // narrowed.
    FormatLog([&](const std::string& text) { line = text; }, "[downloader] %s|%d|%lld", big.c_str(), -1, -5000000000LL);
    EXPECT_EQ(line, "[downloader] " + big + "|-1|-5000000000");
    // A null sink still sends the text to the debug output. A null format sends nothing there, so
    // only two debug entries remain.
    FormatLog(nullptr, "[downloader] File size is 0.");
    FormatLog(nullptr, nullptr);
    // Cleared before the vector captured by the lambda goes out of scope.
    Win32SetDebugOutputSink(nullptr);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_NE(debug[0].find("[downloader] " + big + "|-1|-5000000000"), std::string::npos);
    EXPECT_NE(debug[1].find("[downloader] File size is 0."), std::string::npos);
}
