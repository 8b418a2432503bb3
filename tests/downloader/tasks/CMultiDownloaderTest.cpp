/*
 * Runs CMultiDownloader jobs against the fixture's loopback server and checks the callbacks, the
 * files on the sandbox drive and the requests the server received. Start connects the four
 * callbacks (progress, speed, finished, per item) to one JobLog, which tests read or wait on
 * through its events. Tasks reads the children of the current batch so that per-task speed limits
 * and the running library downloaders can be inspected. Tests that hold or stall routes open the
 * gates and stop the queue (Drain) before reading the log, because worker threads may still be
 * reporting until then.
 */
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CMultiDownloader.h"
#include "DownloadJobFixture.h"

namespace {

// Everything a job told its owner, with the thread each report came from.
struct JobLog {
    // Guards the vectors below, because callbacks arrive from worker threads and, for Pause, from
    // the calling thread.
    std::mutex lock;
    std::vector<std::pair<long long, long long>> progress;
    // Kept index for index with progress, so a test can tell which reports came from its own
    // thread.
    std::vector<std::thread::id> progressThreads;
    std::vector<std::pair<long long, long long>> speeds;
    std::vector<std::pair<int, std::string>> finished;
    std::vector<std::pair<DownloadItem, tagDownloadItemResult>> items;
    // The test sets closed just before it destroys the downloader, and Note then counts in
    // afterClose every callback that still arrives.
    std::atomic<bool> closed{false};
    std::atomic<int> afterClose{0};
    // Callbacks add "finished", "item" and "item:<target_path>", and tests block on these labels
    // with WaitFor.
    EventLog events;

    // Called first in every callback, before the lock is taken, so a late call is counted even if
    // it never reaches the log.
    void Note()
    {
        if (closed) {
            ++afterClose;
        }
    }
};

} // namespace

class CMultiDownloaderTest : public DownloadJobFixture {
protected:
    void SetUp() override
    {
        DownloadJobFixture::SetUp();
        // A fresh downloader for each test, held by shared_ptr because Start throws
        // std::bad_weak_ptr on an object that has no shared owner.
        m_md = std::make_shared<CMultiDownloader>();
        // Downloads go to the loopback HTTPS server, so caPath is set to that server's CA file.
        m_md->caPath = testsupport::CTestHttpServer::CaFile();
    }
    void TearDown() override
    {
        // Held GETs are released first so that workers can return and the downloader's destruction
        // does not wait on a reply held for up to 60 s.
        for (const std::unique_ptr<Gate>& gate : m_gates) {
            gate->Open();
        }
        // Released before the base TearDown, which stops the server and removes the sandbox that
        // running downloads still use.
        m_md.reset();
        DownloadJobFixture::TearDown();
    }

    // baseSize is passed on to the job, and the five-file test shows it added to both done and
    // total of the final progress.
    void Start(const std::vector<DownloadItem>& items, long long baseSize = 0)
    {
        // The lambdas capture a raw pointer to m_log, so they must not be called after the fixture
        // is gone.
        JobLog* log = &m_log;
        m_md->Start(
            items,
            [log](long long done, long long total) {
                log->Note();
                std::lock_guard<std::mutex> lock(log->lock);
                log->progress.emplace_back(done, total);
                log->progressThreads.push_back(std::this_thread::get_id());
            },
            [log](long long speed, long long left) {
                log->Note();
                std::lock_guard<std::mutex> lock(log->lock);
                log->speeds.emplace_back(speed, left);
            },
            [log](int code, const std::string& text) {
                log->Note();
                {
                    std::lock_guard<std::mutex> lock(log->lock);
                    log->finished.emplace_back(code, text);
                }
                // Added after the entry is stored, so a test woken by WaitFor already finds the
                // entry in the log.
                log->events.Add("finished");
            },
            [log](const DownloadItem& item, const tagDownloadItemResult& result) {
                log->Note();
                {
                    std::lock_guard<std::mutex> lock(log->lock);
                    log->items.emplace_back(item, result);
                }
                log->events.Add("item");
                // The per-path label lets a test wait for one particular item among several.
                log->events.Add("item:" + item.target_path);
            },
            baseSize);
    }
    // The tasks of the current job, in item order.
    std::vector<std::shared_ptr<CDownloadTask>> Tasks()
    {
        std::vector<std::shared_ptr<CDownloadTask>> tasks;
        // Null when no job is in progress, for example after an empty list, a Stop or a failed
        // item, and the result is then empty.
        std::shared_ptr<TaskBatch> batch = m_md->CurrentBatch();
        if (batch) {
            batch->ForEachChild(
                [&tasks](std::shared_ptr<Task> t) { tasks.push_back(std::dynamic_pointer_cast<CDownloadTask>(t)); });
        }
        return tasks;
    }
    // Each task's SpeedLimit in item order, for comparison with an expected vector.
    static std::vector<long long> Limits(const std::vector<std::shared_ptr<CDownloadTask>>& tasks)
    {
        std::vector<long long> limits;
        for (const auto& t : tasks) {
            limits.push_back(t->SpeedLimit());
        }
        return limits;
    }
    // Lets every running download end and joins the workers.
    void Drain()
    {
        for (const std::unique_ptr<Gate>& gate : m_gates) {
            gate->Open();
        }
        // queue stays null when no job with items has been started.
        if (m_md->queue) {
            // Joins the workers, which returns only after in-flight downloads have ended, so the
            // log can then be read without the lock.
            m_md->queue->Stop();
        }
    }

    std::shared_ptr<CMultiDownloader> m_md;
    JobLog m_log;
};

TEST_F(CMultiDownloaderTest, EmptyListAnswersOkAtOnceAndQueuesNothing)
{
    Start({});
    // The answer comes inside Start itself, so no wait is needed for it.
    ASSERT_EQ(m_log.finished.size(), 1u);
    EXPECT_EQ(m_log.finished[0], std::make_pair(0, std::string("Ok")));
    EXPECT_EQ(m_md->queue, nullptr);
    EXPECT_EQ(m_md->CurrentBatch(), nullptr);
    EXPECT_EQ(m_md->Root(), nullptr);
    // No callback was stored: a pause reports nothing.
    m_md->Pause();
    EXPECT_TRUE(m_log.progress.empty());
}

TEST_F(CMultiDownloaderTest, FiveFilesOnFourWorkersCompleteOnceWithOK)
{
    // Five items on four workers, so one item waits until a worker is free.
    m_md->threadCount = 4;
    std::vector<std::string> contents;
    std::vector<DownloadItem> items;
    long long total = 0;
    for (int i = 0; i < 5; ++i) {
        // Sizes 40000, 70000, 100000, 130000 and 160000 with seeds 10 to 14, so total ends at
        // 500000.
        contents.push_back(Content(40000 + 30000 * i, 10 + i));
        items.push_back(Item("file" + std::to_string(i) + ".bin", contents.back()));
        total += items.back().size;
    }
    // With baseSize 1000 the last progress report must be (501000, 501000).
    Start(items, 1000);
    ASSERT_TRUE(m_log.events.WaitFor("finished", 1, 60000));
    // After Drain no worker can report, so the vectors are read without taking the lock.
    Drain();
    ASSERT_EQ(m_log.finished.size(), 1u);
    EXPECT_EQ(m_log.finished[0], std::make_pair(0, std::string("OK")));
    EXPECT_EQ(m_md->queue->threadCount, 4);
    ASSERT_EQ(m_log.items.size(), 5u);
    for (const auto& reported : m_log.items) {
        EXPECT_EQ(reported.second.code, 0);
        EXPECT_EQ(reported.second.downloaded, reported.first.size);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Downloaded("file" + std::to_string(i) + ".bin"), contents[i]) << i;
    }
    ASSERT_FALSE(m_log.progress.empty());
    EXPECT_EQ(m_log.progress.back(), std::make_pair(total + 1000, total + 1000));
    EXPECT_EQ(m_md->Root()->Done(), total + 1000);
}

namespace {

// Each case makes the second item fail while the first is still downloading and the third is still
// queued.
struct FailureCase {
    const char* name;
    bool wrongMd5; // else the file is missing at both addresses
    int code;      // 0: any failure code
};

const FailureCase kFailureCases[] = {
    {"md5 mismatch", true, 10029},
    {"missing file", false, 0},
};

} // namespace

TEST_F(CMultiDownloaderTest, FirstFailedItemStopsTheJobAndIsReportedAlone)
{
    // The loop reuses one fixture, so each case builds its own downloader and clears the log
    // vectors it checks.
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        m_md = std::make_shared<CMultiDownloader>();
        m_md->caPath = testsupport::CTestHttpServer::CaFile();
        m_md->threadCount = 2;
        m_md->retryCount = 1;
        m_log.items.clear();
        m_log.finished.clear();
        // The tag keeps the server routes and sandbox files of the two cases apart.
        std::string tag = c.wrongMd5 ? "md5" : "404";
        std::string held = Content(300000, 20);
        // The running item stops after its first 1024 bytes, so it is still in flight when the
        // failure arrives.
        ServeStalled("/running-" + tag, held);
        std::string bad = Content(5000, 21);
        // The failing item is served only in the md5 case, and in the other case neither its main
        // nor its backup address has a route.
        DownloadItem failing = Item("bad-" + tag, bad, true, !c.wrongMd5 ? false : true);
        if (c.wrongMd5) {
            failing.md5 = Md5("not the file");
        }
        // Third on two workers, it can start only after one of the first two ends, and the failure
        // ends the job before that.
        DownloadItem waiting = Item("waiting-" + tag, Content(1000, 22));
        std::vector<DownloadItem> items{Item("running-" + tag, held, true, false), failing, waiting};
        Start(items);
        ASSERT_TRUE(m_log.events.WaitFor("item:" + failing.target_path, 1, 60000));
        // The queue's stop waits for the stopped download to return.
        Drain();
        // Only the failing item is reported: the stopped running item is not reported and finished
        // is never called.
        ASSERT_EQ(m_log.items.size(), 1u);
        EXPECT_EQ(m_log.items[0].first.target_path, failing.target_path);
        if (c.code != 0) {
            EXPECT_EQ(m_log.items[0].second.code, c.code);
        } else {
            EXPECT_NE(m_log.items[0].second.code, 0);
        }
        EXPECT_TRUE(m_log.finished.empty());
        EXPECT_EQ(m_md->CurrentBatch(), nullptr);
        // The partial file of the stopped download is not left on the drive.
        EXPECT_FALSE(Exists("running-" + tag));
        EXPECT_FALSE(Exists("waiting-" + tag));
        EXPECT_EQ(m_server.Requests("/waiting-" + tag).size(), 0u);
    }
}

TEST_F(CMultiDownloaderTest, BackupAddressIsUsedAfterTheFirstFailure)
{
    std::string content = Content(60000, 30);
    // Not served at its main address, so the first attempt fails and the backup route below
    // answers.
    DownloadItem item = Item("patch.bin", content, true, false);
    m_server.ServeContent("/backup/patch.bin", content);
    Start({item});
    ASSERT_TRUE(m_log.events.WaitFor("finished", 1, 60000));
    Drain();
    ASSERT_EQ(m_log.items.size(), 1u);
    EXPECT_EQ(m_log.items[0].second.code, 0);
    // The result's url names the address that succeeded.
    EXPECT_EQ(m_log.items[0].second.url, item.backup_url);
    EXPECT_EQ(m_log.finished[0], std::make_pair(0, std::string("OK")));
    // At least one request reached the main address, since retries may repeat it.
    EXPECT_GE(m_server.Requests("/patch.bin").size(), 1u);
    EXPECT_EQ(Gets("/backup/patch.bin"), 1u);
    EXPECT_EQ(Downloaded("patch.bin"), content);
}

TEST_F(CMultiDownloaderTest, SpeedLimitIsSplitByThreadCountAtStart)
{
    m_md->threadCount = 2;
    // 1000000 over two workers gives 500000 to each task, the queued third one included.
    m_md->SetSpeedLimit(1000000);
    Gate& release = *NewGate();
    std::vector<DownloadItem> items;
    for (int i = 0; i < 3; ++i) {
        std::string name = "limited" + std::to_string(i);
        std::string content = Content(20000, 40 + i);
        // Held GETs keep the downloads running while the limits are read.
        ServeHeld("/" + name, content, &release);
        items.push_back(Item(name, content, true, false));
    }
    Start(items);
    EXPECT_EQ(Limits(Tasks()), (std::vector<long long>{500000, 500000, 500000}));
    ASSERT_TRUE(WaitForGet("/limited0"));
    // A task's library downloader exists only once a worker has begun it, so the test polls for
    // it.
    ASSERT_TRUE(WaitUntil([&] { return Tasks()[0]->CurrentDownloader() != nullptr; }));
    // The task's share is passed on to the library downloader.
    EXPECT_EQ(Tasks()[0]->CurrentDownloader()->maxDownloadSpeed(), 500000);
}

TEST_F(CMultiDownloaderTest, ReportingWorkerCountsAsBusyAndOwnerLimitsFollowIdleWorkers)
{
    m_md->threadCount = 2;
    m_md->SetSpeedLimit(1000000);
    Gate& release = *NewGate();
    std::string heldContent = Content(20000, 50);
    ServeHeld("/held", heldContent, &release);
    DownloadItem held = Item("held", heldContent, true, false);
    DownloadItem quick = Item("quick", Content(3000, 51));
    Start({held, quick});
    // The quick item has been reported, and its worker re-splits the limit while it reports.
    ASSERT_TRUE(m_log.events.WaitFor("item:" + quick.target_path));
    // The held file's download is under way (its worker may have started after the quick one).
    ASSERT_TRUE(WaitForGet("/held"));
    std::vector<std::shared_ptr<CDownloadTask>> tasks = Tasks();
    // The quick file's worker goes idle only after its re-split.
    ASSERT_TRUE(WaitUntil([&] { return m_md->queue->idleCount.load() == 1; }));
    // Still 500000: during its report the quick file's worker counted as busy, so 1000000 was
    // again divided by two.
    EXPECT_EQ(Limits(tasks), (std::vector<long long>{500000, 500000}));
    std::shared_ptr<DOWNLOADER::Downloader> running = tasks[0]->CurrentDownloader();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->maxDownloadSpeed(), 500000);

    struct Step {
        long long set;
        long long share;
        int library;
    };
    // One busy worker: each child gets the whole limit; 0 means none (-1).
    const Step kSteps[] = {{1000000, 1000000, 1000000}, {0, -1, -1}, {750001, 750001, 750001}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.set);
        m_md->SetSpeedLimit(s.set);
        // Every child of the batch gets the share, the finished quick task included.
        EXPECT_EQ(Limits(tasks), (std::vector<long long>{s.share, s.share}));
        EXPECT_EQ(running->maxDownloadSpeed(), s.library);
    }
    // Lets the held download finish so that the job ends before TearDown.
    release.Open();
    ASSERT_TRUE(m_log.events.WaitFor("finished"));
}

TEST_F(CMultiDownloaderTest, NoLimitSharedByTwoBusyWorkersStaysNoLimit)
{
    m_md->threadCount = 2;
    Gate& release = *NewGate();
    std::vector<DownloadItem> items;
    for (const char* name : {"a", "b"}) {
        std::string content = Content(20000, name[0]);
        ServeHeld(std::string("/") + name, content, &release);
        items.push_back(Item(name, content, true, false));
    }
    Start(items);
    ASSERT_TRUE(WaitForGet("/a"));
    ASSERT_TRUE(WaitForGet("/b"));
    std::vector<std::shared_ptr<CDownloadTask>> tasks = Tasks();
    // 3000001 divided between two busy workers truncates to 1500000.
    m_md->SetSpeedLimit(3000001);
    EXPECT_EQ(Limits(tasks), (std::vector<long long>{1500000, 1500000}));
    EXPECT_EQ(tasks[1]->CurrentDownloader()->maxDownloadSpeed(), 1500000);
    // -1 over two workers truncates to 0, which the library takes as no limit too.
    m_md->SetSpeedLimit(0);
    // A limit of 0 is kept as -1.
    EXPECT_EQ(m_md->SpeedLimit(), -1);
    EXPECT_EQ(Limits(tasks), (std::vector<long long>{0, 0}));
    // The library is given -1 even though the task's share is 0.
    EXPECT_EQ(tasks[0]->CurrentDownloader()->maxDownloadSpeed(), -1);
    EXPECT_EQ(tasks[1]->CurrentDownloader()->maxDownloadSpeed(), -1);
}

TEST_F(CMultiDownloaderTest, SpeedSamplesFollowTheClock)
{
    double now = 1.7e12;
    // The job reads time from this lambda in milliseconds, so the samples below advance it by
    // hand.
    m_md->SetClock([&now] { return now; });
    Gate& release = *NewGate();
    std::string content = Content(20000, 60);
    ServeHeld("/sampled", content, &release);
    // The held download sends no body, so the test's own OnProgress calls are the only samples.
    Start({Item("sampled", content, true, false)});
    ASSERT_TRUE(WaitForGet("/sampled"));

    struct Sample {
        const char* name;
        double advanceMs;
        long long done;
        long long total;
        bool reported;
        long long speed;
        long long left;
    };
    // First: 2000000 bytes in 2000 ms gives 1000000 B/s and (10000000 - 2000000) / 1000000 = 8 s
    // left. Third: 1000 ms after the first report and 1500000 bytes more gives 1500000 B/s and
    // 6500000 / 1500000, truncated to 4. Last: 1000000 bytes in the 1000 ms after the fall, so the
    // fall became the new base; 8999900 / 1000000 truncates to 8.
    const Sample kSamples[] = {
        {"first sample over the time since the start", 2000, 2000000, 10000000, true, 1000000, 8},
        {"less than a second after the last sample", 999, 3000000, 10000000, false, 0, 0},
        {"a second after the last sample", 1, 3500000, 10000000, true, 1500000, 4},
        {"done has not moved", 1500, 3500000, 10000000, false, 0, 0},
        {"below one byte per second", 2000, 3500001, 10000000, true, 0, -1},
        {"done fell back", 1000, 100, 10000000, false, 0, 0},
        {"rate after the fall", 1000, 1000100, 10000000, true, 1000000, 8},
    };
    size_t speeds = 0;
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        now += s.advanceMs;
        // Called on the test thread; it always forwards the progress and adds a speed report only
        // for the cases marked reported.
        m_md->OnProgress(s.done, s.total);
        // Held while the log is read, since the worker thread may report at the same time.
        std::lock_guard<std::mutex> lock(m_log.lock);
        EXPECT_EQ(m_log.progress.back(), std::make_pair(s.done, s.total));
        if (s.reported) {
            ASSERT_EQ(m_log.speeds.size(), speeds + 1);
            EXPECT_EQ(m_log.speeds.back(), std::make_pair(s.speed, s.left));
            speeds = m_log.speeds.size();
        } else {
            EXPECT_EQ(m_log.speeds.size(), speeds);
        }
    }
}

TEST_F(CMultiDownloaderTest, PauseAndResumeReachEveryRunningDownload)
{
    m_md->threadCount = 2;
    std::vector<DownloadItem> items;
    for (const char* name : {"p1", "p2"}) {
        std::string content = Content(400000, name[1]);
        // Each download stalls after 2048 bytes, so both stay in flight for the pause.
        ServeStalled(std::string("/") + name, content, 2048);
        items.push_back(Item(name, content, true, false));
    }
    Start(items);
    ASSERT_TRUE(WaitForGet("/p1"));
    ASSERT_TRUE(WaitForGet("/p2"));
    std::vector<std::shared_ptr<CDownloadTask>> tasks = Tasks();
    std::vector<std::shared_ptr<DOWNLOADER::Downloader>> running;
    for (const auto& t : tasks) {
        ASSERT_TRUE(WaitUntil([&] { return t->CurrentDownloader() != nullptr; }));
        running.push_back(t->CurrentDownloader());
    }
    std::shared_ptr<Progress> root = m_md->Root();
    size_t before;
    {
        std::lock_guard<std::mutex> lock(m_log.lock);
        before = m_log.progress.size();
    }
    // Pause reports progress once on the calling thread, with the root's total.
    m_md->Pause();
    std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(m_log.lock);
        size_t mine = 0;
        for (size_t i = before; i < m_log.progress.size(); ++i) {
            if (m_log.progressThreads[i] == self) {
                ++mine;
                EXPECT_EQ(m_log.progress[i].second, root->Total());
            }
        }
        // Exactly one of the new progress reports came from this thread.
        EXPECT_EQ(mine, 1u);
    }
    for (const auto& t : tasks) {
        EXPECT_EQ(t->State(), kTaskPaused);
    }
    for (const auto& d : running) {
        EXPECT_EQ(d->state(), DOWNLOADER::Paused);
    }
    m_md->Resume();
    for (const auto& t : tasks) {
        EXPECT_EQ(t->State(), kTaskRunning);
    }
    for (const auto& d : running) {
        EXPECT_EQ(d->state(), DOWNLOADER::Downloading);
    }
}

TEST_F(CMultiDownloaderTest, DestructionStopsTheJobAndCallsNoCallback)
{
    m_md->threadCount = 2;
    std::vector<DownloadItem> items;
    for (const char* name : {"d1", "d2", "d3"}) {
        std::string content = Content(400000, name[1]);
        // Three items on two workers: d3 is never started before the downloader goes.
        ServeStalled(std::string("/") + name, content, 4096);
        items.push_back(Item(name, content, true, false));
    }
    Start(items);
    ASSERT_TRUE(WaitForGet("/d1"));
    ASSERT_TRUE(WaitForGet("/d2"));
    // Set before the reset, so any callback made during destruction is counted.
    m_log.closed = true;
    m_md.reset();
    EXPECT_EQ(m_log.afterClose, 0);
    EXPECT_TRUE(m_log.items.empty());
    EXPECT_TRUE(m_log.finished.empty());
    EXPECT_EQ(m_server.Requests("/d3").size(), 0u);
    for (const char* name : {"d1", "d2", "d3"}) {
        EXPECT_FALSE(Exists(name));
    }
}

TEST_F(CMultiDownloaderTest, StopEndsTheJobAndKeepsTheQueueForTheNext)
{
    m_md->threadCount = 2;
    std::string stalled = Content(300000, 70);
    ServeStalled("/first", stalled);
    Start({Item("first", stalled, true, false)});
    ASSERT_TRUE(WaitForGet("/first"));
    // Kept to check that the next Start reuses the same queue.
    std::shared_ptr<TaskQueue> queue = m_md->queue;
    m_md->Stop();
    EXPECT_EQ(m_md->CurrentBatch(), nullptr);
    // The stopped job reports nothing more, and its limit can no longer change.
    m_md->SetSpeedLimit(5000);
    EXPECT_NE(m_md->SpeedLimit(), 5000);

    std::string content = Content(30000, 71);
    Start({Item("second", content)});
    ASSERT_TRUE(m_log.events.WaitFor("finished", 1, 60000));
    // The second job ran on the queue left by the first.
    EXPECT_EQ(m_md->queue, queue);
    Drain();
    ASSERT_EQ(m_log.items.size(), 1u);
    // Item writes each file to "D:\\<name>".
    EXPECT_EQ(m_log.items[0].first.target_path, "D:\\second");
    EXPECT_EQ(m_log.finished.size(), 1u);
    EXPECT_EQ(Downloaded("second"), content);
    EXPECT_FALSE(Exists("first"));
}

TEST_F(CMultiDownloaderTest, StopOfAPausedJobEndsItsDownloads)
{
    m_md->threadCount = 2;
    std::vector<DownloadItem> items;
    for (const char* name : {"s1", "s2", "s3"}) {
        std::string content = Content(300000, name[1]);
        ServeStalled(std::string("/") + name, content, 2048);
        items.push_back(Item(name, content, true, false));
    }
    Start(items);
    ASSERT_TRUE(WaitForGet("/s1"));
    ASSERT_TRUE(WaitForGet("/s2"));
    // Stop comes while both downloads are paused.
    m_md->Pause();
    m_md->Stop();
    // Joining the workers returns only once the paused downloads have ended.
    m_md->queue->Stop();
    EXPECT_TRUE(m_log.items.empty());
    EXPECT_TRUE(m_log.finished.empty());
    EXPECT_EQ(m_server.Requests("/s3").size(), 0u);
    for (const char* name : {"s1", "s2", "s3"}) {
        EXPECT_FALSE(Exists(name));
    }
}

TEST(CMultiDownloader, StartNeedsAnOwnerHoldingItBySharedPtr)
{
    // Owned by no shared_ptr.
    CMultiDownloader loose;
    DownloadItem item;
    item.url = "https://127.0.0.1:1/never";
    item.target_path = "D:\\never";
    item.size = 1;
    // Start throws std::bad_weak_ptr and leaves neither a queue nor a batch behind.
    EXPECT_THROW(loose.Start({item}, nullptr, nullptr, nullptr, nullptr, 0), std::bad_weak_ptr);
    EXPECT_EQ(loose.queue, nullptr);
    EXPECT_EQ(loose.CurrentBatch(), nullptr);
}

TEST_F(CMultiDownloaderTest, OwnerMayLetGoWhileAWorkerIsInsideACallback)
{
    m_md->threadCount = 2;
    std::string stalled = Content(300000, 80);
    ServeStalled("/other", stalled);
    DownloadItem quick = Item("quick", Content(2000, 81));
    // letGo comes from NewGate so that TearDown opens it if the test fails before it does.
    Gate inside;
    Gate& letGo = *NewGate();
    std::atomic<int> calls{0};
    // The item callback blocks its worker until letGo opens.
    m_md->Start(
        {quick, Item("other", stalled, true, false)}, nullptr, nullptr, nullptr,
        [&](const DownloadItem&, const tagDownloadItemResult&) {
            ++calls;
            inside.Open();
            letGo.Wait();
        },
        0);
    // The worker is now inside the item callback.
    ASSERT_TRUE(inside.Wait());
    letGo.Open();
    // The worker in the callback holds no reference of its own: the object
    // goes with this reset, here, after the callback has left.
    m_md.reset();
    // Only the quick item was reported: the stalled one never ended.
    EXPECT_EQ(calls, 1);
}
