/*
 * Covers whole-file runs, and how slices treat bad answers and share limits. A NoSlice run must
 * fetch with one GET and no HEAD. An error status must fail the run without leaving the target. A
 * slice answered with 200 or 503 must write nothing and log what it expected. The disk cache and
 * speed limit must be split among the slices that start together.
 */
#include <gtest/gtest.h>

#include "DownloadRunFixture.h"

using namespace DOWNLOADER;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

TEST_F(DownloadRunTest, WholeFilePolicySendsNoHeadAndOneOpenRequest)
{
    std::string content = Pattern(700000, 2);
    Serve("/w.bin", content);
    ASSERT_EQ(m_downloader->setSlicePolicy(NoSlice, 0), SUCCESSED);
    ASSERT_EQ(m_downloader->setThreadNum(8), SUCCESSED);
    EXPECT_EQ(Download(m_server->Url("/w.bin"), "w.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("w.bin") == content);
    EXPECT_EQ(Count("HEAD", "/w.bin"), 0u);
    // A single GET with no Range header, recorded as an empty string, even though 8 threads are
    // allowed.
    EXPECT_EQ(Ranges("/w.bin"), std::vector<std::string>{""});
    EXPECT_FALSE(Exists("w.bin.tmp"));
    EXPECT_FALSE(Exists("w.bin.efdindex"));
    // With a single slice, the whole default cache of 20971520 bytes goes to that slice.
    EXPECT_NE(Verbose().find("[downloader] Disk cache per slice: 20971520."), std::string::npos);
}

TEST_F(DownloadRunTest, WholeFileErrorAnswerIsAFailedTransfer)
{
    struct Case {
        int status;
        const char* body;
    };
    // An error page is not the file, with a body or without one.
    const Case cases[] = {{404, "not here\n"}, {500, ""}};
    ASSERT_EQ(m_downloader->setSlicePolicy(NoSlice, 0), SUCCESSED);
    for (const Case& c : cases) {
        std::string body = c.body;
        int status = c.status;
        // The status and body are local copies captured by value, because the server keeps the
        // handler after this iteration ends; each case replaces the route.
        m_server->Route("/e.bin", [status, body](const TestHttpRequest&) { return TextReply(status, body); });
        EXPECT_EQ(Download(m_server->Url("/e.bin"), "e.bin"), SLICE_DOWNLOAD_FAILED) << c.status;
        EXPECT_FALSE(Exists("e.bin")) << c.status;
    }
}

TEST_F(DownloadRunTest, SliceAnsweredWithTheWholeFileOrAnErrorWritesNothing)
{
    // A server that ignores ranges (and does not say so) or fails a range.
    std::string content = Pattern(40000, 6);
    for (int status : {200, 503}) {
        // The requests here, and the errors at the end of each pass, are cleared so the checks for
        // the second status see only their own run.
        m_server->ClearRequests();
        m_server->Route("/x.bin", [content, status](const TestHttpRequest& request) {
            testsupport::TestHttpReply reply = TextReply(status, content, "application/octet-stream");
            // HEAD still gets 200, so the size is known and slicing goes ahead; only the ranged
            // GETs get the whole file (200) or 503.
            if (request.method == "HEAD") {
                reply.status = 200;
            }
            return reply;
        });
        ASSERT_EQ(m_downloader->setThreadNum(4), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 4), SUCCESSED);
        EXPECT_EQ(Download(m_server->Url("/x.bin"), "x.bin"), SLICE_DOWNLOAD_FAILED) << status;
        EXPECT_FALSE(Exists("x.bin"));
        // Every slice refused its answer, so nothing of it is counted as saved.
        EXPECT_EQ(ReadAll("x.bin.tmp"), std::string(content.size(), '\0')) << status;
        EXPECT_NE(Errors().find("refused the answer, HTTP response code: " + std::to_string(status)),
                  std::string::npos);
        // The lines say what was expected, from where, and which transfer ended how.
        std::string url = m_server->Url("/x.bin");
        std::string errors = Errors();
        // 40000 bytes in 4 slices give 10000 bytes each, so the first slice expects bytes 0-9999.
        EXPECT_NE(errors.find("refused the answer, HTTP response code: " + std::to_string(status) +
                              ". Expected 206 for bytes 0-9999 from " + url + "."),
                  std::string::npos)
            << errors;
        // 23 is libcurl's write error, the code a transfer ends with when the slice refuses the
        // body; the next find starts from this line, so it must match text of that same line or a
        // later one.
        size_t transfer = errors.find("[downloader] entry handler curl code = 23, ");
        ASSERT_NE(transfer, std::string::npos) << errors;
        EXPECT_NE(errors.find("; a libcurl transfer code, from " + url + " (slice ", transfer), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(", bytes 0-9999), HTTP status " + std::to_string(status) + "\n"), std::string::npos)
            << errors;
        // The error log is cleared under the same mutex the callbacks lock.
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_errors.clear();
    }
}

TEST_F(DownloadRunTest, CacheAndSpeedAreSharedByTheSlicesStartedTogether)
{
    struct Case {
        int threads;
        long long slices;
        int cache;
        int speed;
        long cachePerSlice;
        long speedPerSlice;
    };
    // Cache and speed are divided by the number of slices started together, the smaller of threads
    // and slices. 4 threads and 10 slices give 20971520/4 = 5242880 and 1000000/4 = 250000. 8
    // threads and 2 slices divide by 2. With 3 and 3, 3000/3 = 1000, while the unlimited speed -1
    // stays -1.
    const Case cases[] = {
        {4, 10, 20971520, 1000000, 5242880, 250000},
        {8, 2, 20971520, 1000000, 10485760, 500000},
        {3, 3, 3000, -1, 1000, -1},
    };
    std::string content = Pattern(3000, 8);
    Serve("/c.bin", content);
    for (const Case& c : cases) {
        {
            // Each case must find only its own lines, so the verbose log is emptied first; the
            // settings themselves carry over between cases.
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_verbose.clear();
        }
        ASSERT_EQ(m_downloader->setThreadNum(c.threads), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, c.slices), SUCCESSED);
        ASSERT_EQ(m_downloader->setDiskCacheSize(c.cache), SUCCESSED);
        m_downloader->setMaxDownloadSpeed(c.speed);
        EXPECT_EQ(Download(m_server->Url("/c.bin"), "c.bin"), SUCCESSED) << Errors() << Verbose();
        EXPECT_TRUE(ReadAll("c.bin") == content);
        std::string verbose = Verbose();
        EXPECT_NE(verbose.find("[downloader] Disk cache per slice: " + std::to_string(c.cachePerSlice) + "."),
                  std::string::npos)
            << c.threads << "/" << c.slices;
        EXPECT_NE(verbose.find("[downloader] Max speed per slice: " + std::to_string(c.speedPerSlice) + "."),
                  std::string::npos)
            << c.threads << "/" << c.slices;
    }
}
