/*
 * Runs the downloader against the test HTTP server and checks how it learns a file's size and
 * range support before slicing: an empty file, a HEAD answered with 404, redirect chains, a
 * missing Content-Length, and Accept-Ranges in any letter case. Each test sets routes on m_server,
 * sets m_downloader's thread count and slice policy, runs Download, and then checks the written
 * file, the requests the server counted, and the error and verbose logs. Tests that loop over
 * cases clear the server's request record first, so each case's GET count stands alone.
 */
#include <gtest/gtest.h>

#include "DownloadRunFixture.h"

using namespace DOWNLOADER;
using testsupport::RedirectReply;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {
// Counts matches of part in text, overlapping ones included, because each search restarts one
// character past the last hit: "aaa" holds "aa" twice. An empty part matches at every position,
// text.size() + 1 times.
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}
} // namespace

TEST_F(DownloadRunTest, EmptyRemoteFileEmptiesTheTargetWithoutTemporaryFiles)
{
    Serve("/empty.bin", "");
    // The old content shows that the download truncates an existing target rather than leaving it
    // as it was.
    WriteAll("empty.bin", "old content");
    EXPECT_EQ(Download(m_server->Url("/empty.bin"), "empty.bin"), SUCCESSED);
    EXPECT_TRUE(Exists("empty.bin"));
    EXPECT_EQ(ReadAll("empty.bin"), "");
    EXPECT_FALSE(Exists("empty.bin.tmp"));
    EXPECT_FALSE(Exists("empty.bin.efdindex"));
    // The size from the HEAD is 0, so no GET is sent; the target is emptied directly and no .tmp
    // or .efdindex is made.
    EXPECT_EQ(Count("GET", "/empty.bin"), 0u);
    EXPECT_NE(Errors().find("[downloader] File size is 0."), std::string::npos);
}

TEST_F(DownloadRunTest, HeadAnsweredWith404IsRetriedAsReceiveErrorThenFails)
{
    m_server->Route("/missing.bin", [](const TestHttpRequest&) { return TextReply(404, "no such file\n"); });
    // Two retries give three HEAD attempts in all, which the counts and the numbered log lines
    // below expect.
    m_downloader->setFetchFileInfoRetryTimes(2);
    // A DoH URL is set so that the empty doh_url in each log line can show it went unused.
    m_downloader->setDohUrlList({"https://127.0.0.1:1/dns-query"});

    EXPECT_EQ(Download(m_server->Url("/missing.bin"), "missing.bin"), FETCH_FILE_INFO_FAILED);
    EXPECT_EQ(Count("HEAD", "/missing.bin"), 3u);
    EXPECT_EQ(Count("GET", "/missing.bin"), 0u);
    std::string errors = Errors();
    std::string url = m_server->Url("/missing.bin");
    // Attempts are numbered from 1 in the log; code 56 is libcurl's CURLE_RECV_ERROR, under which
    // the 404 is reported.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // A failure that is not a name lookup never switches to DoH.
        std::string line = "[downloader][" + std::to_string(attempt) + "] Fetching file size failed, url: " + url +
                           ", code: 56, doh_url: \n";
        EXPECT_NE(errors.find(line), std::string::npos) << line << errors;
    }
    EXPECT_EQ(Occurrences(errors, "[downloader] HTTP response code error, code: 404."), 3u);
    EXPECT_EQ(Occurrences(errors, "[downloader] Fetch file size failed."), 1u);
    EXPECT_FALSE(Exists("missing.bin"));
    EXPECT_FALSE(Exists("missing.bin.tmp"));
}

TEST_F(DownloadRunTest, SlicesRequestTheFinalUrlOfARedirectChain)
{
    std::string content = Pattern(300000);
    Serve("/real/file.bin", content);
    m_server->Route("/first", [](const TestHttpRequest&) { return RedirectReply(302, "/second"); });
    m_server->Route("/second", [](const TestHttpRequest&) { return RedirectReply(301, "/real/file.bin"); });
    ASSERT_EQ(m_downloader->setThreadNum(3), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 3), SUCCESSED);

    EXPECT_EQ(Download(m_server->Url("/first"), "r.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("r.bin") == content);
    // Redirects are followed while fetching file info, and the slices then go straight to the
    // final URL, so neither hop sees a GET.
    EXPECT_EQ(Count("GET", "/first"), 0u);
    EXPECT_EQ(Count("GET", "/second"), 0u);
    EXPECT_EQ(Count("GET", "/real/file.bin"), 3u);
    EXPECT_NE(Verbose().find("[downloader] Redirect URL: " + m_server->Url("/real/file.bin") + "."), std::string::npos);
}

TEST_F(DownloadRunTest, AcceptRangesOfARedirectIsNotTheFiles)
{
    // Each case pairs the Accept-Ranges sent by the redirect with the one sent by the file, and
    // the number of GETs that pairing should give.
    struct Case {
        const char* redirect; // the redirect's Accept-Ranges
        const char* target;   // the file's ("" for none)
        size_t gets;
    };
    // With ranges refused the file comes in one open-ended slice; with them, in three.
    const Case cases[] = {
        {"none", "bytes", 3},
        {"none", "", 3},
        {"bytes", "none", 1},
    };
    std::string content = Pattern(30000);
    // The second case shows that a missing header on the file is not a refusal, and the third that
    // a redirect's "bytes" does not override the file's "none".
    for (const Case& c : cases) {
        m_server->ClearRequests();
        std::string redirect = c.redirect;
        std::string target = c.target;
        // The lambdas take copies because the server keeps the route after this loop iteration
        // ends.
        m_server->Route("/hop", [redirect](const TestHttpRequest&) {
            TestHttpReply reply = RedirectReply(302, "/file.bin");
            reply.Header("Accept-Ranges", redirect);
            return reply;
        });
        // Takes ContentReply's answer and rebuilds its headers without Accept-Ranges, so only the
        // case's value, or none, reaches the downloader.
        m_server->Route("/file.bin", [content, target](const TestHttpRequest& request) {
            TestHttpReply reply = testsupport::ContentReply(request, content);
            TestHttpReply bare = reply;
            bare.headers.clear();
            for (const auto& header : reply.headers)
                if (header.first != "Accept-Ranges") bare.Header(header.first, header.second);
            if (!target.empty()) bare.Header("Accept-Ranges", target);
            return bare;
        });
        ASSERT_EQ(m_downloader->setThreadNum(3), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 3), SUCCESSED);
        EXPECT_EQ(Download(m_server->Url("/hop"), "hop.bin"), SUCCESSED) << c.redirect << Errors();
        EXPECT_TRUE(ReadAll("hop.bin") == content) << c.redirect << " then " << c.target;
        EXPECT_EQ(Count("GET", "/file.bin"), c.gets) << c.redirect << " then " << c.target;
    }
}

TEST_F(DownloadRunTest, UnknownSizeBehindARedirectIsOneOpenEndedSlice)
{
    // The redirect announces "Content-Length: 0"; that is its own body, not the file's.
    std::string content = Pattern(200000);
    m_server->Route("/go", [](const TestHttpRequest&) { return RedirectReply(302, "/nolength"); });
    m_server->Route("/nolength", [content](const TestHttpRequest& request) {
        // HEAD gets an empty body and GET the whole file, with no Content-Length on either, so the
        // size stays unknown.
        TestHttpReply reply = TextReply(200, request.method == "HEAD" ? "" : content, "application/octet-stream");
        reply.contentLength = false;
        return reply;
    });
    ASSERT_EQ(m_downloader->setThreadNum(4), SUCCESSED);
    ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 4), SUCCESSED);

    EXPECT_EQ(Download(m_server->Url("/go"), "n.bin"), SUCCESSED) << Errors();
    EXPECT_TRUE(ReadAll("n.bin") == content);
    // A single request with no Range header: the open-ended slice starts at 0 without asking for a
    // range.
    EXPECT_EQ(Ranges("/nolength"), std::vector<std::string>{""});
    // The slice plan in the verbose log shows one slice whose end is -1, although four slices were
    // asked for.
    EXPECT_NE(Verbose().find("<0> [0~-1] (*)"), std::string::npos) << Verbose();
}

TEST_F(DownloadRunTest, HeaderNamesAndNoneInAnyLetterCase)
{
    struct Case {
        const char* name;
        const char* value;
        size_t gets;
    };
    // With ranges refused the file comes in one open-ended slice; with them, in four.
    const Case cases[] = {
        {"ACCEPT-RANGES", "NONE", 1},
        {"accept-ranges", "None", 1},
        {"Accept-Ranges", "bytes", 4},
    };
    std::string content = Pattern(4000);
    for (const Case& c : cases) {
        m_server->ClearRequests();
        std::string header = c.name;
        std::string value = c.value;
        m_server->Route("/case", [content, header, value](const TestHttpRequest& request) {
            TestHttpReply reply = testsupport::ContentReply(request, content);
            reply.headers.clear();
            // HEAD reports all 4000 bytes, while a GET reports the length of whatever body
            // ContentReply chose, whole or ranged.
            reply.Header("CONTENT-length",
                         std::to_string(request.method == "HEAD" ? content.size() : reply.body.size()));
            reply.Header(header, value);
            if (reply.status == 206) {
                // substr(6) drops "bytes=", so "bytes=0-999" becomes "bytes 0-999/4000".
                reply.Header("Content-Range", "bytes " + request.Header("Range").substr(6) + "/4000");
            }
            return reply;
        });
        ASSERT_EQ(m_downloader->setThreadNum(4), SUCCESSED);
        ASSERT_EQ(m_downloader->setSlicePolicy(FixedSliceNum, 4), SUCCESSED);
        EXPECT_EQ(Download(m_server->Url("/case"), "case.bin"), SUCCESSED) << c.name << Errors();
        EXPECT_TRUE(ReadAll("case.bin") == content) << c.name;
        // NONE and None are both read as a refusal and give one GET; "bytes" gives one GET per
        // slice.
        EXPECT_EQ(Count("GET", "/case"), c.gets) << c.name << ": " << c.value;
    }
}
