/*
 * Tests how a download survives interruption: stop, pause, an outside stop event, a killed
 * process, a failed hash check and a speed cap. DownloadResumeTest reads the slice plan that an
 * interrupted run leaves in the .efdindex file, and from it derives the Range headers a resumed
 * run must send, which the tests compare with what the server saw. The rate passed as Serve's
 * third argument slows the answers, so a run can be cut off partway; the second run is then served
 * at full speed. Progress is watched through m_progress and WaitForProgress from the shared
 * fixture.
 */
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "DownloadRunFixture.h"
#include "HashUtil.h"

using namespace DOWNLOADER;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;

namespace {
// One slice as the index records it: begin and end offsets, with end -1 for open-ended, and
// capacity, the bytes already saved from begin onward.
struct SavedSlice {
    long long begin;
    long long end;
    long long capacity;
};
} // namespace

class DownloadResumeTest : public DownloadRunTest {
protected:
    // The plan that the index file beside name holds.
    std::vector<SavedSlice> SavedPlan(const std::string& name)
    {
        // The index holds 34 bytes before its JSON. A shorter file returns an empty plan after the
        // failed expectation, because substr or parse would throw on it.
        std::string bytes = ReadAll(name + ".efdindex");
        EXPECT_GT(bytes.size(), 34u);
        std::vector<SavedSlice> plan;
        if (bytes.size() <= 34) {
            return plan;
        }
        nlohmann::json index = nlohmann::json::parse(bytes.substr(34));
        for (const nlohmann::json& slice : index["slices"]) {
            plan.push_back({slice["begin"], slice["end"], slice["capacity"]});
        }
        return plan;
    }
    // The Range headers that resuming this plan of a file of size must send.
    static std::set<std::string> ResumeRanges(const std::vector<SavedSlice>& plan, long long size)
    {
        std::set<std::string> ranges;
        for (const SavedSlice& slice : plan) {
            long long last = slice.end == -1 ? size - 1 : slice.end;
            // Next byte to fetch. For example, begin 0, end 524287 and capacity 100000 give
            // "bytes=100000-524287"; an offset past last means the slice is complete and asks for
            // nothing.
            long long offset = slice.begin + slice.capacity;
            if (offset > last) {
                continue;
            }
            if (slice.end == -1) {
                // An open-ended slice with nothing saved from 0 is fetched with no Range header,
                // recorded here as the empty string.
                ranges.insert(offset == 0 ? "" : "bytes=" + std::to_string(offset) + "-");
            } else {
                ranges.insert("bytes=" + std::to_string(offset) + "-" + std::to_string(slice.end));
            }
        }
        return ranges;
    }
    static long long Saved(const std::vector<SavedSlice>& plan)
    {
        long long total = 0;
        for (const SavedSlice& slice : plan) {
            total += slice.capacity;
        }
        return total;
    }
    void FourSlices()
    {
        ASSERT_EQ(m_downloader->setThreadNum(4), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 4), SUCCESSED);
    }
    // Goes through a file because Md5OfFile works on paths.
    std::string Md5(const std::string& bytes)
    {
        WriteAll("md5-input", bytes);
        std::string md5;
        EXPECT_EQ(Md5OfFile(Win("md5-input"), nullptr, md5), SUCCESSED);
        return md5;
    }
};

TEST_F(DownloadResumeTest, StopEndsWithCanceledAndANewRunResumesFromTheSavedOffsets)
{
    const long long size = 2 << 20;
    std::string content = Pattern(size, 7);
    Serve("/r.bin", content, 128 * 1024);
    FourSlices();
    auto future = Start(m_server->Url("/r.bin"), "r.bin");
    ASSERT_TRUE(WaitForProgress(size / 5, 30000));
    m_downloader->stop();
    EXPECT_EQ(Wait(future), CANCELED);
    EXPECT_FALSE(Exists("r.bin"));
    ASSERT_TRUE(Exists("r.bin.tmp"));
    std::vector<SavedSlice> plan = SavedPlan("r.bin");
    ASSERT_EQ(plan.size(), 4u);
    // The index keeps at least the fifth reached before the stop, but not the whole file.
    EXPECT_GE(Saved(plan), size / 5);
    EXPECT_LT(Saved(plan), size);

    m_server->ClearRequests();
    Serve("/r.bin", content);
    EXPECT_EQ(Download(m_server->Url("/r.bin"), "r.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("r.bin") == content);
    std::vector<std::string> ranges = Ranges("/r.bin");
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()), ResumeRanges(plan, size));
    // Equal sizes mean no range was requested twice, which the set alone would hide.
    EXPECT_EQ(ranges.size(), ResumeRanges(plan, size).size());
    EXPECT_NE(Verbose().find("[downloader] Load exist slice success."), std::string::npos);
    EXPECT_FALSE(Exists("r.bin.tmp"));
    EXPECT_FALSE(Exists("r.bin.efdindex"));
}

TEST_F(DownloadResumeTest, PauseMovesNoBytesAndResumeLetsTheSameTransfersFinish)
{
    const long long size = 1 << 20;
    std::string content = Pattern(size, 3);
    Serve("/p.bin", content, 96 * 1024);
    FourSlices();
    // -1 until the first report, so the wait below can tell that a report has arrived.
    std::atomic<long long> speed{-1};
    auto future = m_downloader->start(
        m_server->Url("/p.bin"), Win("p.bin"), nullptr,
        [this](long long, long long downloaded) { m_progress = downloaded; },
        [&speed](long long bytesPerSecond) { speed = bytesPerSecond; });
    ASSERT_TRUE(WaitForProgress(size / 10, 30000));
    // The speed callback is called only on a change: let it see the transfer first.
    for (int i = 0; i < 1500 && speed <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(speed.load(), 0);
    m_downloader->pause(false);
    EXPECT_EQ(m_downloader->state(), Paused);
    // The reports come every 500 ms: let one pass after the pause, then watch
    // the count over two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    long long held = m_progress;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(m_progress.load(), held);
    EXPECT_LT(held, size);
    // The speed reported during the pause is 0.
    EXPECT_EQ(speed.load(), 0);
    // The pause has not ended the run.
    EXPECT_NE(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    m_downloader->resume();
    EXPECT_EQ(m_downloader->state(), Downloading);
    EXPECT_EQ(Wait(future), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("p.bin") == content);
    // The same four transfers went on: nothing was asked for again.
    EXPECT_EQ(Count("GET", "/p.bin"), 4u);
}

TEST_F(DownloadResumeTest, KilledProcessResumesLosingAtMostOneSliceCache)
{
    const long long size = 3 << 20;
    std::string content = Pattern(size, 11);
    // Four answers at 100 KB/s each: the first index is written after two
    // seconds, long before the end.
    Serve("/k.bin", content, 100 * 1000);
    // The child gets a Windows-form path: a drive letter before the host path, with backslashes.
    std::string target = "Z:" + Linux("k.bin");
    std::replace(target.begin(), target.end(), '/', '\\');
    const long long killAt = 600 * 1000;
    CChildResult killed = RunChild({TestBinaryDir() + "/downloader_test_child", m_server->Url("/k.bin"), target,
                                    testsupport::CTestHttpServer::CaFile(), std::to_string(killAt)});
    // 128 + 9 is how death by signal 9, SIGKILL, shows in the exit code.
    ASSERT_EQ(killed.exitCode, 128 + 9) << killed.out << killed.err.substr(0, 2000);
    long long downloaded = 0;
    // The child prints the bytes it had when killed; the gap between this and the saved total is
    // the cache that was lost.
    ASSERT_EQ(sscanf(killed.out.c_str(), "downloaded %lld", &downloaded), 1) << killed.out;
    EXPECT_FALSE(Exists("k.bin"));
    std::vector<SavedSlice> plan = SavedPlan("k.bin");
    ASSERT_EQ(plan.size(), 4u);
    long long saved = Saved(plan);
    EXPECT_GT(saved, 0);
    // The child's cache is 2 MiB over four slices.
    EXPECT_LE(downloaded - saved, (2 << 20) / 4) << downloaded << " " << saved;

    m_server->ClearRequests();
    Serve("/k.bin", content);
    CChildResult resumed = RunChild({TestBinaryDir() + "/downloader_test_child", m_server->Url("/k.bin"), target,
                                     testsupport::CTestHttpServer::CaFile(), "0"});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_NE(resumed.out.find("result 0"), std::string::npos) << resumed.out << resumed.err.substr(0, 2000);
    EXPECT_TRUE(ReadAll("k.bin") == content);
    std::vector<std::string> ranges = Ranges("/k.bin");
    EXPECT_EQ(std::set<std::string>(ranges.begin(), ranges.end()), ResumeRanges(plan, size));
}

TEST_F(DownloadResumeTest, Md5MismatchFailsAndKeepsTheFilesForTheNextRun)
{
    std::string content = Pattern(500000, 5);
    Serve("/h.bin", content);
    FourSlices();
    std::string md5 = Md5(content);
    std::string wrong = md5;
    // Changing one hex digit gives a hash that cannot match.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    ASSERT_EQ(m_downloader->setHashVerifyPolicy(AlwaysVerify, HashMd5, wrong), SUCCESSED);
    EXPECT_EQ(Download(m_server->Url("/h.bin"), "h.bin"), HASH_VERIFY_NOT_PASS);
    EXPECT_NE(Errors().find("[downloader] hash verify not pass. temp file hash: " + md5 + ", dst file hash: " + wrong),
              std::string::npos)
        << Errors();
    EXPECT_FALSE(Exists("h.bin"));
    EXPECT_TRUE(Exists("h.bin.tmp"));
    EXPECT_TRUE(Exists("h.bin.efdindex"));

    // With the right hash the saved bytes are all there: nothing is fetched again.
    m_server->ClearRequests();
    // Uppercase letters show that the comparison ignores letter case.
    for (char& c : md5) {
        c = static_cast<char>(toupper(c));
    }
    ASSERT_EQ(m_downloader->setHashVerifyPolicy(AlwaysVerify, HashMd5, md5), SUCCESSED);
    EXPECT_EQ(Download(m_server->Url("/h.bin"), "h.bin"), SUCCESSED) << Errors();
    // Every byte is already in the .tmp, so the run fetches nothing.
    EXPECT_EQ(Count("GET", "/h.bin"), 0u);
    EXPECT_NE(Errors().find("[downloader] All of slices been downloaded."), std::string::npos);
    EXPECT_TRUE(ReadAll("h.bin") == content);
}

TEST_F(DownloadResumeTest, CompleteButDamagedSavedFileIsFetchedAfresh)
{
    std::string content = Pattern(400000, 9);
    Serve("/d.bin", content);
    FourSlices();
    ASSERT_EQ(m_downloader->setHashVerifyPolicy(AlwaysVerify, HashMd5, "00000000000000000000000000000000"), SUCCESSED);
    // This run fails its hash check, as asserted, and leaves a complete .tmp and index behind.
    ASSERT_EQ(Download(m_server->Url("/d.bin"), "d.bin"), HASH_VERIFY_NOT_PASS);
    std::string damaged = ReadAll("d.bin.tmp");
    // One flipped byte: the index still says every slice is done, but the saved file's hash is
    // wrong.
    damaged[123456] ^= 0x5a;
    WriteAll("d.bin.tmp", damaged);

    m_server->ClearRequests();
    ASSERT_EQ(m_downloader->setHashVerifyPolicy(AlwaysVerify, HashMd5, Md5(content)), SUCCESSED);
    EXPECT_EQ(Download(m_server->Url("/d.bin"), "d.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("d.bin") == content);
    // Four GETs: the damaged file is downloaded again in full, slice by slice, not patched.
    EXPECT_EQ(Count("GET", "/d.bin"), 4u);
}

TEST_F(DownloadResumeTest, StopEndsAHeadRequestThatHangs)
{
    std::string content = Pattern(1000);
    TestHttpReply hang;
    hang.delayMs = -1;
    m_server->Script("/slow.bin", {hang});
    Serve("/slow.bin", content);
    auto future = Start(m_server->Url("/slow.bin"), "slow.bin");
    // Stops only once the HEAD has reached the server.
    ASSERT_TRUE(m_server->WaitForRequests(1, 10000));
    m_downloader->stop();
    // Without the stop the HEAD would wait for the server for ten seconds.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The stopped attempt failed, and the stop ended the run there: no retry asks again.
    EXPECT_EQ(future.get(), CANCELED);
    EXPECT_NE(Errors().find("The HEAD request to " + m_server->Url("/slow.bin") + " failed: Operation was aborted"),
              std::string::npos)
        << Errors();
    EXPECT_EQ(Errors().find("Fetching file size failed"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("[downloader] user stop is setted."), std::string::npos);
    EXPECT_EQ(Count("HEAD", "/slow.bin"), 1u);
    EXPECT_EQ(Count("GET", "/slow.bin"), 0u);
    EXPECT_FALSE(Exists("slow.bin.tmp"));
}

TEST_F(DownloadResumeTest, OutsideStopEventEndsTheTransferAndKeepsTheIndex)
{
    const long long size = 1 << 20;
    std::string content = Pattern(size, 13);
    Serve("/o.bin", content, 64 * 1024);
    FourSlices();
    Event outside;
    m_downloader->setStopEvent(&outside);
    auto future = Start(m_server->Url("/o.bin"), "o.bin");
    ASSERT_TRUE(WaitForProgress(size / 10, 30000));
    // The size is known while the run is going; the last check shows it reset to -1 after the run
    // ends.
    EXPECT_EQ(m_downloader->originFileSize(), size);
    outside.set();
    EXPECT_EQ(Wait(future), CANCELED);
    EXPECT_FALSE(Exists("o.bin"));
    std::vector<SavedSlice> plan = SavedPlan("o.bin");
    EXPECT_EQ(plan.size(), 4u);
    EXPECT_GE(Saved(plan), size / 10);
    EXPECT_EQ(m_downloader->originFileSize(), -1);
}

TEST_F(DownloadResumeTest, SpeedCapHoldsTheTransferBackUntilItIsLifted)
{
    const long long size = 600000;
    std::string content = Pattern(size, 14);
    Serve("/s.bin", content);
    ASSERT_EQ(m_downloader->setThreadNum(2), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 2), SUCCESSED);
    m_downloader->setMaxDownloadSpeed(100000);
    auto begin = std::chrono::steady_clock::now();
    auto future = Start(m_server->Url("/s.bin"), "s.bin");
    // Two slices at 50000 bytes per second each: well under half the file in two seconds.
    ASSERT_TRUE(WaitForProgress(1, 30000));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long held = m_progress;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The allowance is the cap over the elapsed time plus 0.2 s and 16384 bytes per transfer. At
    // 2.1 s this is 100000 * 2.5 + 32768 = 282768, under half of 600000.
    EXPECT_LT(held, static_cast<long long>(100000 * (seconds + 2 * 0.2) + 2 * 16384)) << held << " in " << seconds;
    EXPECT_NE(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    // Lifting the limit during the run lets the same transfers finish.
    m_downloader->setMaxDownloadSpeed(-1);
    EXPECT_EQ(Wait(future), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("s.bin") == content);
    // Two GETs: lifting the cap did not restart the transfers.
    EXPECT_EQ(Count("GET", "/s.bin"), 2u);
}
