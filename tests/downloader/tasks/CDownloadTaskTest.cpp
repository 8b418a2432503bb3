/*
 * Runs CDownloadTask against the fixture's local test server and checks what it reports through
 * the item callback, the progress nodes, its state and the requests the server saw. MakeTask
 * builds a fresh progress root and child for each task and records every callback under a lock,
 * since Run may be driven from a worker thread while the test reads the calls. Tests either call
 * Run, which retries attempts and moves to the backup address, or DoWork for a single attempt.
 * Stalled and held responses let a test act on the downloader while an attempt is running.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CDownloadTask.h"
#include "DownloadJobFixture.h"

namespace {

// What the item callback received.
struct Reported {
    std::mutex lock;
    // Each item callback in arrival order; appended and read only under lock.
    std::vector<std::pair<DownloadItem, tagDownloadItemResult>> calls;
};

} // namespace

class CDownloadTaskTest : public DownloadJobFixture {
protected:
    // A task set up for item with its own progress node under m_root.
    std::shared_ptr<CDownloadTask> MakeTask(const DownloadItem& item, int retries = 3, long long speed = 0)
    {
        // Replaces the previous root and node, so a test that builds several tasks reads the
        // newest task's progress.
        m_root = std::make_shared<Progress>(0, 0);
        m_node = m_root->AddChild(item.size);
        auto task = std::make_shared<CDownloadTask>();
        task->Setup(item, speed, retries, m_node, [this](const DownloadItem& i, const tagDownloadItemResult& r) {
            std::lock_guard<std::mutex> lock(m_reported.lock);
            m_reported.calls.emplace_back(i, r);
        });
        task->SetCaPath(testsupport::CTestHttpServer::CaFile());
        return task;
    }
    size_t Calls()
    {
        std::lock_guard<std::mutex> lock(m_reported.lock);
        return m_reported.calls.size();
    }
    tagDownloadItemResult LastResult()
    {
        std::lock_guard<std::mutex> lock(m_reported.lock);
        // back() needs at least one call; tests check Calls() first.
        return m_reported.calls.back().second;
    }

    std::shared_ptr<Progress> m_root;
    std::shared_ptr<Progress> m_node;
    Reported m_reported;
};

TEST_F(CDownloadTaskTest, DownloadsTheFileAndReportsTheItemOnce)
{
    std::string content = Content(300000, 1);
    DownloadItem item = Item("game.pak", content);
    auto task = MakeTask(item);
    task->Run();
    EXPECT_EQ(task->State(), kTaskDone);
    ASSERT_EQ(Calls(), 1u);
    tagDownloadItemResult result = LastResult();
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.url, item.url);
    EXPECT_EQ(result.downloaded, item.size);
    EXPECT_EQ(result.total, item.size);
    EXPECT_EQ(Downloaded("game.pak"), content);
    EXPECT_EQ(m_node->Done(), item.size);
    EXPECT_EQ(m_root->Done(), item.size);
    // The task drops its downloader once the attempt ends.
    EXPECT_EQ(task->CurrentDownloader(), nullptr);
    // The backup address is never asked when the main one serves the file.
    EXPECT_EQ(Gets("/backup/game.pak") + Heads("/backup/game.pak"), 0u);
}

namespace {

struct HashCase {
    const char* name;
    bool withMd5;
    bool wrongMd5;
    int code;
};

// Without an md5 the file is kept whatever its content. A wrong md5 fails with 10029, and the file
// is not left at the target.
const HashCase kHashCases[] = {
    {"matching md5", true, false, 0},
    {"no md5 is not checked", false, false, 0},
    {"wrong md5", true, true, 10029},
};

} // namespace

TEST_F(CDownloadTaskTest, Md5OfTheItemIsVerifiedOnlyWhenGiven)
{
    for (const HashCase& c : kHashCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name from its two flags, so a file kept by an earlier case
        // cannot satisfy a later one.
        std::string name = std::string("hash-") + (c.withMd5 ? "1" : "0") + (c.wrongMd5 ? "1" : "0");
        std::string content = Content(70000, 2);
        DownloadItem item = Item(name, content, c.withMd5);
        if (c.wrongMd5) {
            item.md5 = Md5("something else");
        }
        auto task = MakeTask(item, 1);
        task->Run();
        ASSERT_EQ(Calls(), 1u);
        EXPECT_EQ(LastResult().code, c.code);
        EXPECT_EQ(Exists(name), c.code == 0);
        // A failed Run leaves the task in kTaskRunning; kTaskFailed appears only in the throwing
        // test below.
        EXPECT_EQ(task->State(), c.code == 0 ? kTaskDone : kTaskRunning);
        // The fixture lives across the loop, so the calls are cleared to keep each case's count at
        // one.
        m_reported.calls.clear();
    }
}

TEST_F(CDownloadTaskTest, WithoutNetworkEveryAttemptFailsAtOnceWithoutARequest)
{
    SetConnected(false);
    DownloadItem item = Item("offline.pak", Content(1000, 3));
    auto task = MakeTask(item, 3);
    task->Run();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastResult().code, 10008);
    EXPECT_EQ(LastResult().url, "");
    // RetriesLeft ends at -1 and no request reached the server; the failure carries an empty
    // address.
    EXPECT_EQ(task->RetriesLeft(), -1);
    EXPECT_EQ(task->State(), kTaskRunning);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_FALSE(Exists("offline.pak"));
}

TEST_F(CDownloadTaskTest, FailingAddressIsTriedOnceThenTheBackupTwice)
{
    // Neither address is served: both answer 404.
    DownloadItem item = Item("missing.pak", Content(1000, 4), true, false);
    auto task = MakeTask(item, 3);
    task->Run();
    ASSERT_EQ(Calls(), 1u);
    tagDownloadItemResult result = LastResult();
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.url, item.backup_url);
    EXPECT_GE(m_server.Requests("/missing.pak").size(), 1u);
    EXPECT_GE(m_server.Requests("/backup/missing.pak").size(), 2u);
    // The first attempt asked the main address only; the two later ones the backup only.
    std::vector<testsupport::TestHttpRequest> all = m_server.Requests();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().path, "/missing.pak");
    EXPECT_EQ(all.back().path, "/backup/missing.pak");
    // backupSeen latches on the first backup request; any main-address request after it fails the
    // check.
    bool backupSeen = false;
    for (const auto& request : all) {
        backupSeen = backupSeen || request.path == "/backup/missing.pak";
        EXPECT_FALSE(backupSeen && request.path == "/missing.pak");
    }
}

TEST_F(CDownloadTaskTest, BackupAddressServesTheFileAfterTheFirstFailure)
{
    std::string content = Content(50000, 5);
    DownloadItem item = Item("moved.pak", content, true, false);
    m_server.ServeContent("/backup/moved.pak", content);
    auto task = MakeTask(item, 3);
    task->Run();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastResult().code, 0);
    EXPECT_EQ(LastResult().url, item.backup_url);
    EXPECT_EQ(Downloaded("moved.pak"), content);
    // After the switch, the task's own item keeps the backup address as its url.
    EXPECT_EQ(task->Item().url, item.backup_url);
    EXPECT_EQ(Gets("/backup/moved.pak"), 1u);
}

TEST_F(CDownloadTaskTest, StopDuringAnAttemptEndsTheTaskWithoutAnotherAttempt)
{
    std::string content = Content(200000, 6);
    ServeStalled("/stalled.pak", content);
    DownloadItem item = Item("stalled.pak", content, true, false);
    auto task = MakeTask(item, 3);
    // Run blocks on the stalled response, so it runs on its own thread while the test waits for
    // the request and the downloader.
    std::thread worker([task] { task->Run(); });
    ASSERT_TRUE(WaitForGet("/stalled.pak"));
    ASSERT_TRUE(WaitUntil([&] { return task->CurrentDownloader() != nullptr; }));
    // The canceled state is set before OnStop, so the failed attempt is not followed by one on the
    // backup address.
    task->SetState(kTaskCanceled);
    task->OnStop();
    worker.join();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastResult().code, 10012);
    EXPECT_EQ(task->State(), kTaskCanceled);
    EXPECT_EQ(m_server.Requests("/backup/stalled.pak").size(), 0u);
    EXPECT_FALSE(Exists("stalled.pak"));
}

TEST_F(CDownloadTaskTest, PauseAndResumeReachTheRunningDownloader)
{
    std::string content = Content(200000, 7);
    Gate& release = *NewGate();
    ServeHeld("/held.pak", content, &release);
    DownloadItem item = Item("held.pak", content, true, false);
    // One attempt, with a speed limit of 123456 that the test reads back from the downloader.
    auto task = MakeTask(item, 1, 123456);
    std::thread worker([task] { task->Run(); });
    ASSERT_TRUE(WaitForGet("/held.pak"));
    std::shared_ptr<DOWNLOADER::Downloader> downloader = task->CurrentDownloader();
    ASSERT_TRUE(downloader);
    EXPECT_EQ(downloader->maxDownloadSpeed(), 123456);
    task->Pause();
    EXPECT_EQ(downloader->state(), DOWNLOADER::Paused);
    task->Resume();
    EXPECT_EQ(downloader->state(), DOWNLOADER::Downloading);
    // Drops the test's reference before releasing the held response, so the downloader's lifetime
    // rests with the task alone.
    downloader.reset();
    release.Open();
    worker.join();
    EXPECT_EQ(LastResult().code, 0);
    EXPECT_EQ(Downloaded("held.pak"), content);
}

TEST_F(CDownloadTaskTest, AttemptOfACanceledTaskStartsNoDownload)
{
    DownloadItem item = Item("canceled.pak", Content(1000, 8));
    auto task = MakeTask(item);
    task->SetState(kTaskCanceled);
    // A single attempt on a canceled task returns false, sets 10012 in its result and asks the
    // server nothing.
    EXPECT_FALSE(task->DoWork());
    EXPECT_EQ(task->Result().code, 10012);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(task->CurrentDownloader(), nullptr);
}

TEST_F(CDownloadTaskTest, PauseBetweenAttemptsHoldsTheNextDownload)
{
    std::string content = Content(100000, 9);
    DownloadItem item = Item("later.pak", content);
    auto task = MakeTask(item);
    task->SetState(kTaskRunning);
    // Pausing before the attempt makes the downloader it creates start Paused. Resume then lets
    // DoWork finish and return true.
    task->Pause();
    bool ok = false;
    std::thread worker([&] { ok = task->DoWork(); });
    ASSERT_TRUE(WaitUntil([&] { return task->CurrentDownloader() != nullptr; }));
    std::shared_ptr<DOWNLOADER::Downloader> downloader = task->CurrentDownloader();
    EXPECT_EQ(downloader->state(), DOWNLOADER::Paused);
    downloader.reset();
    task->Resume();
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Downloaded("later.pak"), content);
}

TEST_F(CDownloadTaskTest, EachAttemptSetsUpOneSliceWithTheItemsCheck)
{
    for (bool withMd5 : {true, false}) {
        SCOPED_TRACE(withMd5);
        std::string name = withMd5 ? "setup-md5" : "setup-plain";
        std::string content = Content(30000, withMd5 ? 11 : 12);
        Gate& release = *NewGate();
        ServeHeld("/" + name, content, &release);
        DownloadItem item = Item(name, content, withMd5, false);
        // Three attempts and a limit of 4000000000, beyond the range of a 32-bit int, to see how
        // both are handed to the downloader.
        auto task = MakeTask(item, 3, 4000000000LL);
        std::thread worker([task] { task->Run(); });
        ASSERT_TRUE(WaitForGet("/" + name));
        std::shared_ptr<DOWNLOADER::Downloader> d = task->CurrentDownloader();
        ASSERT_TRUE(d);
        DOWNLOADER::SlicePolicy policy;
        long long value = 0;
        d->slicePolicy(policy, value);
        EXPECT_EQ(policy, DOWNLOADER::FixedSliceNum);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(d->threadNum(), 1);
        // 20971520 is 20 MiB of disk cache, 20 × 1048576.
        EXPECT_EQ(d->diskCacheSize(), 20971520);
        // The first of three attempts leaves two, which the file information may use.
        EXPECT_EQ(d->fetchFileInfoRetryTimes(), 2);
        // A limit beyond the library's range is its largest limit.
        EXPECT_EQ(d->maxDownloadSpeed(), 2147483647);
        DOWNLOADER::HashVerifyPolicy hashPolicy;
        DOWNLOADER::HashType hashType;
        std::string hash;
        d->hashVerifyPolicy(hashPolicy, hashType, hash);
        EXPECT_EQ(hash, withMd5 ? item.md5 : "");
        // Verification is always on with MD5, even when the item has no md5 and the hash is empty.
        EXPECT_EQ(hashPolicy, DOWNLOADER::AlwaysVerify);
        EXPECT_EQ(hashType, DOWNLOADER::HashMd5);
        d.reset();
        release.Open();
        worker.join();
        EXPECT_EQ(LastResult().code, 0);
        m_reported.calls.clear();
    }
}

TEST_F(CDownloadTaskTest, SuccessReportsTheItemsSizeAsDownloaded)
{
    std::string content = Content(40000, 13);
    DownloadItem item = Item("declared.pak", content, false);
    // The size the item declares, not the bytes the server sent, is what a success reports.
    item.size = 90000;
    auto task = MakeTask(item, 1);
    task->Run();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastResult().code, 0);
    EXPECT_EQ(LastResult().downloaded, 90000);
    // The progress node is also filled to the declared 90000, while the file holds the 40000 bytes
    // that were sent.
    EXPECT_EQ(m_node->Done(), 90000);
    EXPECT_EQ(Downloaded("declared.pak"), content);
}

TEST_F(CDownloadTaskTest, WithoutABackupEveryAttemptAsksTheItemsOwnAddress)
{
    // Not served: every attempt fails, and the last one must still have asked the
    // item's address, not an empty one (which fails with 10002 before any request).
    DownloadItem item = Item("nobackup.pak", Content(1000, 14), true, false);
    item.backup_url.clear();
    auto task = MakeTask(item, 3);
    task->Run();
    ASSERT_EQ(Calls(), 1u);
    EXPECT_NE(LastResult().code, 0);
    EXPECT_NE(LastResult().code, DOWNLOADER::INVALID_URL);
    EXPECT_EQ(LastResult().url, item.url);
    EXPECT_EQ(task->Item().url, item.url);
    EXPECT_FALSE(Exists("nobackup.pak"));
}

namespace {

// A download task whose attempt throws, as a broken disk or a library fault would.
class CThrowingDownloadTask : public CDownloadTask {
public:
    // Throws from every attempt so that Run's handling of an exception can be checked.
    bool DoWork() override { throw std::runtime_error("attempt broke"); }
};

} // namespace

TEST_F(CDownloadTaskTest, AnAttemptThatThrowsIsReportedAsAFailedItem)
{
    DownloadItem item = Item("throws.pak", Content(1000, 15));
    m_root = std::make_shared<Progress>(0, 0);
    m_node = m_root->AddChild(item.size);
    auto task = std::make_shared<CThrowingDownloadTask>();
    task->Setup(item, 0, 3, m_node, [this](const DownloadItem& i, const tagDownloadItemResult& r) {
        std::lock_guard<std::mutex> lock(m_reported.lock);
        m_reported.calls.emplace_back(i, r);
    });
    task->Run();
    // Run catches the exception, reports the item once with UNKNOWN_ERROR and leaves the task in
    // kTaskFailed.
    EXPECT_EQ(task->State(), kTaskFailed);
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(LastResult().code, DOWNLOADER::UNKNOWN_ERROR);
}
