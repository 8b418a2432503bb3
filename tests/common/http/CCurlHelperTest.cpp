/*
 * Tests CCurlHelper, a libcurl wrapper that asks for remote sizes with HEAD, downloads files and
 * runs GET requests. The requests go to a local HTTPS test server through
 * httptest::ScopedTransport. The calls return 0 on success, the HTTP status for an error answer, a
 * CURLcode for a failed transfer, or -1 when the target file cannot be created, and GetLastResult
 * tells these kinds apart as an HttpResult. Further tests cover certificate checks, refused
 * https-to-http redirects, speed and time-left texts, and, when nginx is installed, HTTP/2
 * statuses.
 */
#include "http/CCurlHelper.h"

#include <gtest/gtest.h>

#include "HttpTestFixtures.h"
#include "https/CNginxServer.h"

using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

class CCurlHelperTest : public ::testing::Test {
protected:
    // The server uses TLS with a certificate from the test CA and also answers for
    // files.example.test, which the size test reaches by name.
    CCurlHelperTest() : server({true, CTestHttpServer::Certificate::Trusted, {"files.example.test"}})
    {
        server.Start();
        // The transport is held by pointer so that it can be built in the constructor body, after
        // Start.
        transport.reset(new httptest::ScopedTransport(&server));
    }
    CTestHttpServer server;
    std::unique_ptr<httptest::ScopedTransport> transport;
    httptest::TempFolder folder;
};

// A URL on which nothing listens.
std::string DeadUrl()
{
    // Starting a server and then stopping it leaves a port that was free a moment ago and now
    // refuses connections.
    CTestHttpServer closed;
    closed.Start();
    std::string url = closed.Url("/x");
    closed.Stop();
    return url;
}

TEST_F(CCurlHelperTest, RemoteFileSizeOutcomes)
{
    TestHttpReply noLength = TextReply(200, "abc");
    // Without Content-Length the size is unknown: the helper sets it to -1 but still returns 0.
    noLength.contentLength = false;
    TestHttpReply old404 = TextReply(404, "gone");
    old404.version = "HTTP/1.0";
    server.ServeContent("/f", std::string(1234, 'x'));
    server.Script("/nolength", {noLength});
    server.Script("/missing", {TextReply(404, "nope")});
    server.Script("/old", {old404});
    server.Script("/moved", {testsupport::RedirectReply(302, "/f")});
    // result is the expected return value, size is what the size variable holds after the call (it
    // starts at 55), and named is the expected HttpResult.
    struct Case {
        std::string url;
        int result;
        double size;
        HttpResult named;
    } cases[] = {
        {server.Url("/f"), 0, 1234, HttpResult()},
        {"https://files.example.test/f", 0, 1234, HttpResult()}, // a service name reaches the test server
        {server.Url("/nolength"), 0, -1, HttpResult()},
        {server.Url("/missing"), 404, 55, HttpResult::Status(404)}, // size left as it was
        {server.Url("/old"), 404, 55, HttpResult::Status(404)},
        {server.Url("/moved"), 0, 1234, HttpResult()},
        {DeadUrl(), CURLE_COULDNT_CONNECT, -1, HttpResult::Transfer(CURLE_COULDNT_CONNECT)},
    };
    for (const Case& c : cases) {
        CCurlHelper helper;
        // 55 is a marker value: error statuses leave it as it was, while an unknown length or a
        // failed connection set it to -1.
        double size = 55;
        EXPECT_EQ(helper.GetRemoteFileSize(c.url, &size), c.result) << c.url;
        EXPECT_EQ(size, c.size) << c.url;
        EXPECT_EQ(helper.GetLastResult(), c.named) << c.url << ": " << helper.GetLastResult().Text();
    }
    // Every request the server logged, redirect hops included, must be a HEAD carrying the
    // helper's fixed User-Agent.
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(r.Header("User-Agent"), "vexa/1.0.0 (Windows; PC)");
    }
}

TEST_F(CCurlHelperTest, DownloadFollowsRedirectsAndReportsErrorStatuses)
{
    std::string data = httptest::Pattern(20000);
    server.ServeContent("/f", data);
    server.Script("/moved", {testsupport::RedirectReply(302, "/f")});
    server.Script("/denied", {TextReply(403, "<h1>denied</h1>")});
    TestHttpReply old = TextReply(404, "old page");
    old.version = "HTTP/1.0";
    server.Script("/old", {old});
    TestHttpReply cut = TextReply(200, data);
    // The server closes the connection after 5000 of the 20000 bytes, so libcurl sees a short body
    // and reports CURLE_PARTIAL_FILE.
    cut.cutAfter = 5000;
    server.Script("/cut", {cut});

    CCurlHelper helper;
    EXPECT_EQ(helper.DownloadFile(server.Url("/moved"), folder.Windows("a.bin")), 0);
    EXPECT_EQ(helper.GetStatus(), 200);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a.bin")), data);
    // With a known length, the percent ends at 100 after a full download.
    EXPECT_EQ(helper.GetPercent(), 100);

    EXPECT_TRUE(helper.GetLastResult().IsOk());

    EXPECT_EQ(helper.DownloadFile(server.Url("/denied"), folder.Windows("b.bin")), 403);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("b.bin")), "<h1>denied</h1>"); // the error body stays in the file
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Status(403));

    // An HTTP/1.0 status line counts as well as an HTTP/1.1 one.
    EXPECT_EQ(helper.DownloadFile(server.Url("/old"), folder.Windows("c.bin")), 404);

    EXPECT_EQ(helper.DownloadFile(server.Url("/cut"), folder.Windows("d.bin")), CURLE_PARTIAL_FILE);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("d.bin")).size(), 5000u);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Transfer(CURLE_PARTIAL_FILE));

    // A failure without any answer reports the failure, not the status of an earlier request.
    EXPECT_EQ(helper.DownloadFile(DeadUrl(), folder.Windows("e.bin")), CURLE_COULDNT_CONNECT);
    // The target file is created before the request, so it exists even though nothing was
    // received.
    EXPECT_TRUE(std::filesystem::exists(folder.Linux("e.bin")));
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Transfer(CURLE_COULDNT_CONNECT));
}

TEST_F(CCurlHelperTest, DownloadTruncatesAnExistingFile)
{
    // The file already holds 5000 bytes; after a 5-byte download it must hold only the new text,
    // so the old contents may not survive past the new end.
    httptest::WriteAll(folder.Linux("a.bin"), std::string(5000, 'o'));
    server.ServeContent("/f", "short");
    CCurlHelper helper;
    EXPECT_EQ(helper.DownloadFile(server.Url("/f"), folder.Windows("a.bin")), 0);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a.bin")), "short");
}

TEST_F(CCurlHelperTest, UncreatableTargetSendsNoRequest)
{
    server.ServeContent("/f", "x");
    httptest::WriteAll(folder.Linux("locked.bin"), "old");
    // A read-only file makes the create fail with access denied, and the file keeps its old text.
    ASSERT_TRUE(SetFileAttributesW(folder.Windows("locked.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    CCurlHelper helper;
    EXPECT_EQ(helper.DownloadFile(server.Url("/f"), folder.Windows("no-such-folder\\a.bin")), -1);
    // -1 alone does not say why; the result keeps the system's reason.
    EXPECT_EQ(helper.GetLastResult(), HttpResult::System(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(helper.DownloadFile(server.Url("/f"), folder.Windows("locked.bin")), -1);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::System(ERROR_ACCESS_DENIED));
    EXPECT_EQ(httptest::ReadAll(folder.Linux("locked.bin")), "old");
    // A handle supplied by the caller goes through the same target-file check.
    CURL* handle = curl_easy_init();
    EXPECT_EQ(helper.DownloadFileOnHandle(handle, server.Url("/f"), folder.Windows("no-such-folder\\a.bin")), -1);
    curl_easy_cleanup(handle);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::System(ERROR_PATH_NOT_FOUND));
    // A null handle gives CURLE_FAILED_INIT, recorded as a transfer result.
    EXPECT_EQ(helper.DownloadFileOnHandle(nullptr, server.Url("/f"), folder.Windows("a.bin")), CURLE_FAILED_INIT);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Transfer(CURLE_FAILED_INIT));
    // None of the refused downloads reached the network.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CCurlHelperTest, DownloadOnTheCallersHandleLeavesItQueryable)
{
    server.ServeContent("/f", std::string(3000, 'z'));
    server.Script("/gone", {TextReply(410, "gone")});
    CURL* handle = curl_easy_init();
    CCurlHelper helper;
    EXPECT_EQ(helper.DownloadFileOnHandle(handle, server.Url("/f"), folder.Windows("a.bin")), 0);
    double total = 0;
    curl_off_t downloaded = 0;
    // The helper leaves the caller's handle open, so its transfer info stays readable until
    // curl_easy_cleanup below; 3000 downloaded bytes confirm it still describes this download.
    EXPECT_EQ(curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &total), CURLE_OK);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    EXPECT_GT(total, 0);
    EXPECT_EQ(downloaded, 3000);
    // The same handle can be used again, and an error status is returned just as DownloadFile
    // returns it.
    EXPECT_EQ(helper.DownloadFileOnHandle(handle, server.Url("/gone"), folder.Windows("b.bin")), 410);
    curl_easy_cleanup(handle);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a.bin")), std::string(3000, 'z'));
}

TEST_F(CCurlHelperTest, HttpGetReturnsTheTransferResultOnly)
{
    server.Script("/err", {TextReply(500, "server broke")});
    TestHttpReply slow = TextReply(200, "late");
    slow.delayMs = 5000;
    server.Script("/slow", {slow});
    CCurlHelper helper;
    helper.AddHeaderLine("X-Probe: 1");
    // HttpGet appends to the string it is given instead of replacing it.
    std::string body = "kept|";
    // A 500 still returns 0: HttpGet reports only the transfer, so the status has to come from the
    // body or elsewhere.
    EXPECT_EQ(helper.HttpGet(server.Url("/err"), &body), 0);
    EXPECT_EQ(body, "kept|server broke");
    EXPECT_EQ(server.Requests("/err").at(0).Header("X-Probe"), "1");
    EXPECT_TRUE(helper.GetLastResult().IsOk()); // the transfer's result, whatever the status
    // The reply is delayed by 5 s, longer than the helper waits, so the call ends with
    // CURLE_OPERATION_TIMEDOUT.
    EXPECT_EQ(helper.HttpGet(server.Url("/slow"), &body), CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Transfer(CURLE_OPERATION_TIMEDOUT));
    // With no string to write into, the body is refused and libcurl reports CURLE_WRITE_ERROR.
    EXPECT_EQ(helper.HttpGet(server.Url("/err"), nullptr), CURLE_WRITE_ERROR);
    EXPECT_EQ(helper.GetLastResult(), HttpResult::Transfer(CURLE_WRITE_ERROR));
}

TEST_F(CCurlHelperTest, RefusesUntrustedCertificatesAndHttpsToHttpRedirects)
{
    // A certificate for another host name and one from an unknown CA must both fail verification
    // for all three kinds of call, before any request is logged.
    for (auto kind : {CTestHttpServer::Certificate::WrongHost, CTestHttpServer::Certificate::Untrusted}) {
        CTestHttpServer bad({true, kind, {}});
        bad.Start();
        bad.ServeContent("/f", "secret");
        CCurlHelper helper;
        double size = 0;
        std::string body;
        EXPECT_EQ(helper.GetRemoteFileSize(bad.Url("/f"), &size), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(helper.HttpGet(bad.Url("/f"), &body), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(helper.DownloadFile(bad.Url("/f"), folder.Windows("a.bin")), CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_TRUE(bad.Requests().empty());
    }
    CTestHttpServer plain({false, CTestHttpServer::Certificate::Trusted, {}});
    plain.Start();
    plain.ServeContent("/f", "tampered");
    server.Route("/down",
                 [&](const testsupport::TestHttpRequest&) { return testsupport::RedirectReply(302, plain.Url("/f")); });
    CCurlHelper helper;
    // An https URL that redirects to plain http is refused as an unsupported protocol, and the
    // http server never gets the request.
    EXPECT_EQ(helper.DownloadFile(server.Url("/down"), folder.Windows("b.bin")), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(plain.Requests().empty());
    // Plain http may still go to https.
    plain.Route(
        "/up", [&](const testsupport::TestHttpRequest&) { return testsupport::RedirectReply(302, server.Url("/f2")); });
    server.ServeContent("/f2", "secure");
    EXPECT_EQ(helper.DownloadFile(plain.Url("/up"), folder.Windows("c.bin")), 0);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("c.bin")), "secure");
}

TEST_F(CCurlHelperTest, ProgressTextsNeedALength)
{
    TestHttpReply noLength = TextReply(200, std::string(30000, 'n'));
    noLength.contentLength = false;
    server.Script("/f", {noLength});
    CCurlHelper helper;
    // This turns on the speed and time-left texts.
    helper.SetProgressTexts(true);
    EXPECT_EQ(helper.DownloadFile(server.Url("/f"), folder.Windows("a.bin")), 0);
    // Without Content-Length the percent stays 0 and both texts stay empty, even though the whole
    // body arrived.
    EXPECT_EQ(helper.GetPercent(), 0);
    EXPECT_EQ(helper.GetSpeedText(), "");
    EXPECT_EQ(helper.GetTimeLeftText(), "");

    TestHttpReply paced = TextReply(200, std::string(60000, 'p'));
    // Pacing spreads the 60000 bytes over about 0.3 s, so progress updates happen while the
    // transfer runs.
    paced.bytesPerSecond = 200000;
    server.Script("/g", {paced});
    EXPECT_EQ(helper.DownloadFile(server.Url("/g"), folder.Windows("b.bin")), 0);
    EXPECT_EQ(helper.GetPercent(), 100);
    EXPECT_NE(helper.GetSpeedText().find("/s"), std::string::npos);
}

TEST(CCurlHelperFormat, SpeedAndTimeLeftTexts)
{
    // The unit changes only above 1024 of the smaller one: exactly 1024 B/s stays "1024.00B/s",
    // 2048 becomes "2.00kB/s", and mega is written "M", not "MB".
    struct {
        double speed;
        const char* text;
    } speeds[] = {
        {0, "0.00B/s"},
        {1024, "1024.00B/s"},
        {2048, "2.00kB/s"},
        {1048576, "1024.00kB/s"},
        {3 * 1048576.0, "3.00M/s"},
        {1073741824.0, "1024.00M/s"},
        {1.5 * 1073741824.0, "1.50G/s"},
    };
    for (const auto& s : speeds) EXPECT_EQ(CCurlHelper::FormatSpeed(s.speed), s.text) << s.speed;
    struct {
        double seconds;
        const char* text;
    } times[] = {{0, "00:00:00"},
                 {59.9, "00:00:59"},
                 {3661, "01:01:01"},
                 {99 * 3600 + 3599, "99:59:59"},
                 {100 * 3600, "99:59:59"}};
    for (const auto& t : times) EXPECT_EQ(CCurlHelper::FormatTimeLeft(t.seconds), t.text) << t.seconds;
}

// nginx answers over HTTP/2, whose responses carry no HTTP/1.x status line, so this checks that
// the helper still reports 404 and 200.
TEST(CCurlHelperNginx, Http2ErrorStatusesCount)
{
    if (!testsupport::CNginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    httptest::TempFolder folder;
    std::filesystem::create_directories(folder.Linux("www"));
    httptest::WriteAll(folder.Linux("www/a.bin"), std::string(777, 'a'));
    testsupport::CNginxServer nginx({folder.Linux("www"), true, true, ""});
    nginx.Start();
    httptest::ScopedTransport transport;
    CCurlHelper helper;
    double size = 3;
    EXPECT_EQ(helper.GetRemoteFileSize(nginx.Url("/a.bin"), &size), 0);
    EXPECT_EQ(size, 777);
    EXPECT_EQ(helper.GetRemoteFileSize(nginx.Url("/missing.bin"), &size), 404);
    EXPECT_EQ(helper.DownloadFile(nginx.Url("/missing.bin"), folder.Windows("m.bin")), 404);
    EXPECT_EQ(helper.GetStatus(), 404);
    helper.SetProgressTexts(true);
    EXPECT_EQ(helper.DownloadFile(nginx.Url("/a.bin"), folder.Windows("a.bin")), 0);
    EXPECT_EQ(helper.GetStatus(), 200);
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a.bin")), std::string(777, 'a'));
}

} // namespace
