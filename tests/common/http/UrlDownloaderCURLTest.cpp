#include "http/UrlDownloaderCURL.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <WinCodePage.h>

#include "HttpTestFixtures.h"
#include "StringUtil.h"
#include "https/CNginxServer.h"
#include "resource/CResourceRegistry.h"

using testing::HasSubstr;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

// The messages come from the language tables; these tests read the English ones.
const char kEnglishTexts[] =
    R"json({"DOWNLOAD_SERVER_ERROR": "Download server error. (%d)", "TIME_OVER_ONEDAY": "Over 1d"})json";

// The owner side of a downloader: a stop flag and the percents it was given.
class Owner {
public:
    void OnProgress(int percent)
    {
        std::lock_guard<std::mutex> guard(lock);
        percents.push_back(percent);
    }
    int IsStopped() { return stop.load() ? 1 : 0; }

    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<int> percents;
};

class UrlDownloaderCURLTest : public ::testing::Test {
protected:
    UrlDownloaderCURLTest() : server({true, CTestHttpServer::Certificate::Trusted, {"files.example.test"}})
    {
        CResourceRegistry::GetInstance()->LoadLanguage(kEnglishTexts);
        server.Start();
        transport.reset(new httptest::ScopedTransport(&server));
        downloader.SetProgressCallback(&owner, &Owner::OnProgress);
        downloader.SetStopCheck(&owner, &Owner::IsStopped);
    }
    bool Download(const std::string& path, const std::string& file, long long limitKB = 0)
    {
        std::wstring url = L"https://files.example.test" + std::wstring(path.begin(), path.end());
        return downloader.Download(url.c_str(), folder.Windows(file).c_str(), limitKB);
    }
    std::vector<TestHttpRequest> Gets()
    {
        std::vector<TestHttpRequest> gets;
        for (const auto& r : server.Requests())
            if (r.method == "GET") gets.push_back(r);
        return gets;
    }

    CTestHttpServer server;
    std::unique_ptr<httptest::ScopedTransport> transport;
    httptest::TempFolder folder;
    Owner owner;
    UrlDownloaderCURL downloader;
    const std::string data = httptest::Pattern(1000);
};

TEST_F(UrlDownloaderCURLTest, ResumesAPartialFileWithAnOpenRange)
{
    server.ServeContent("/pkg/game.7z", data);
    httptest::WriteAll(folder.Linux("game.7z"), data.substr(0, 400));
    ASSERT_TRUE(Download("/pkg/game.7z", "game.7z"));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("game.7z")) == data);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].Header("Range"), "bytes=400-");
    EXPECT_EQ(requests[1].Header("User-Agent"), "vexa/1.0.0 (Windows; PC)");
    EXPECT_EQ(downloader.m_errorCode, 0);
}

TEST_F(UrlDownloaderCURLTest, AddressOutsideTheAnsiCodePageIsSentAsItsUtf8)
{
    // "游戏" has no place in code page 1252, which would make it "??".
    const std::string encoded = "/pkg/%E6%B8%B8%E6%88%8F%20v2.7z";
    server.ServeContent(encoded, data);
    const UINT saved = GetACP();
    Win32SetAnsiCodePage(1252);
    const bool done =
        downloader.Download(L"https://files.example.test/pkg/\x6E38\x620F v2.7z", folder.Windows("game.7z").c_str(), 0);
    Win32SetAnsiCodePage(saved);
    EXPECT_TRUE(done) << WStringToUtf8(downloader.m_errorText);
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("game.7z")) == data);
    for (const auto& r : server.Requests()) EXPECT_EQ(encoded, r.target) << r.method;
}

TEST_F(UrlDownloaderCURLTest, LocalSizeDecidesWhatIsFetched)
{
    server.ServeContent("/f", data);
    struct Case {
        const char* name;
        std::string local; // "-" for no file
        size_t gets;
        const char* range;
    } cases[] = {
        {"none", "-", 1, ""},
        {"empty", "", 1, ""},
        {"same size, other bytes", std::string(1000, 'x'), 0, ""}, // taken as complete, no GET
        {"larger", std::string(1500, 'x'), 1, ""},
        {"partial", data.substr(0, 999), 1, "bytes=999-"},
    };
    for (const Case& c : cases) {
        server.ClearRequests();
        std::string file = std::string("f-") + std::to_string(&c - cases);
        if (c.local != "-") httptest::WriteAll(folder.Linux(file), c.local);
        ASSERT_TRUE(Download("/f", file)) << c.name;
        EXPECT_TRUE(httptest::ReadAll(folder.Linux(file)) == (c.local.size() == 1000 ? c.local : data)) << c.name;
        auto gets = Gets();
        ASSERT_EQ(gets.size(), c.gets) << c.name;
        if (!gets.empty()) {
            EXPECT_EQ(gets[0].Header("Range"), c.range) << c.name;
        }
    }
}

TEST_F(UrlDownloaderCURLTest, EmptyRemoteFileIsCreated)
{
    server.ServeContent("/empty", "");
    ASSERT_TRUE(Download("/empty", "e"));
    EXPECT_TRUE(std::filesystem::exists(folder.Linux("e")));
    EXPECT_EQ(std::filesystem::file_size(folder.Linux("e")), 0u);
    EXPECT_EQ(Gets().size(), 1u);
    server.ClearRequests();
    ASSERT_TRUE(Download("/empty", "e")); // now it is there: nothing to fetch
    EXPECT_TRUE(Gets().empty());
}

TEST_F(UrlDownloaderCURLTest, UnknownRemoteSizeStillResumes)
{
    server.Route("/f", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, data);
        if (r.method == "HEAD") reply.contentLength = false;
        return reply;
    });
    httptest::WriteAll(folder.Linux("a"), data.substr(0, 300));
    ASSERT_TRUE(Download("/f", "a"));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == data);
    EXPECT_EQ(Gets().at(0).Header("Range"), "bytes=300-");
}

TEST_F(UrlDownloaderCURLTest, ServerIgnoringTheRangeRewritesTheFile)
{
    server.Route("/f", [&](const TestHttpRequest&) { return TextReply(200, data, "application/octet-stream"); });
    httptest::WriteAll(folder.Linux("a"), std::string(400, 'j')); // junk that must not stay
    ASSERT_TRUE(Download("/f", "a"));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == data);
}

TEST_F(UrlDownloaderCURLTest, SizeOfARedirectIsTheTargetsSize)
{
    TestHttpReply moved = testsupport::RedirectReply(302, "/real");
    moved.body = "moved"; // its own Content-Length of 5
    server.Route("/r", [moved](const TestHttpRequest&) { return moved; });
    server.ServeContent("/real", data);
    httptest::WriteAll(folder.Linux("a"), data.substr(0, 5));
    ASSERT_TRUE(Download("/r", "a"));
    EXPECT_EQ(Gets().size(), 2u); // the 5-byte file was not taken for the whole one
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == data);
}

TEST_F(UrlDownloaderCURLTest, ServerErrorsKeepThePartialFile)
{
    httptest::LogCapture log;
    server.ServeContent("/f", data);
    httptest::WriteAll(folder.Linux("a"), data.substr(0, 400));
    server.Script("/f", {TextReply(404, "none")});
    EXPECT_FALSE(Download("/f", "a"));
    EXPECT_EQ(downloader.m_errorCode, 404);
    EXPECT_EQ(downloader.m_serverError, 1);
    EXPECT_EQ(downloader.m_errorText, L"Download server error. (404)");
    EXPECT_EQ(downloader.m_result, HttpResult::Status(404));
    EXPECT_THAT(log.LineWith("https://files.example.test/f"),
                HasSubstr("size query of https://files.example.test/f for " + WStringToUtf8(folder.Windows("a")) +
                          " failed: HTTP status 404 (Not Found)"));

    // The size query passes, the transfer is refused: the error page is not appended.
    server.Route("/g", [&](const TestHttpRequest& r) {
        return r.method == "HEAD" ? testsupport::ContentReply(r, data) : TextReply(503, "<html>busy</html>");
    });
    EXPECT_FALSE(Download("/g", "a"));
    EXPECT_EQ(downloader.m_errorCode, 503);
    EXPECT_EQ(downloader.m_serverError, 1);
    EXPECT_EQ(downloader.m_errorText, L"Download server error. (503) Range: 400.000000- ");
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a")), data.substr(0, 400));
    EXPECT_EQ(downloader.m_result, HttpResult::Status(503));
    std::string line = log.LineWith("https://files.example.test/g");
    EXPECT_THAT(line, HasSubstr("download of https://files.example.test/g into " + WStringToUtf8(folder.Windows("a")) +
                                " failed: HTTP status 503 (Service Unavailable); asked for the range from byte 400"));

    // A range answered with anything but 206 or a whole 200 is refused, and says so.
    server.Route("/h", [&](const TestHttpRequest& r) {
        return r.method == "HEAD" ? testsupport::ContentReply(r, data) : TextReply(203, data);
    });
    EXPECT_FALSE(Download("/h", "a"));
    EXPECT_EQ(downloader.m_result, HttpResult::Status(203));
    EXPECT_THAT(log.LineWith("https://files.example.test/h"),
                HasSubstr("failed: HTTP status 203; expected 206 for the range from byte 400"));
    EXPECT_EQ(httptest::ReadAll(folder.Linux("a")), data.substr(0, 400));

    // The next call clears the error and finishes the file.
    EXPECT_TRUE(Download("/f", "a"));
    EXPECT_EQ(downloader.m_errorCode, 0);
    EXPECT_EQ(downloader.m_serverError, 0);
    EXPECT_EQ(downloader.m_result, HttpResult());
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == data);
}

// A language table is outside text: its "%s" or "%n" is shown as written, and only
// the first "%d" takes the status.
TEST_F(UrlDownloaderCURLTest, ServerErrorTextIsNeverAFormat)
{
    ASSERT_TRUE(CResourceRegistry::GetInstance()->LoadLanguage(
        R"({"DOWNLOAD_SERVER_ERROR": "Fehler %s %n %*d %2147483648d 100%% (%d) %d"})"));
    server.ServeContent("/f", data);
    httptest::WriteAll(folder.Linux("a"), data.substr(0, 400));
    server.Script("/f", {TextReply(404, "none")});
    EXPECT_FALSE(Download("/f", "a"));
    EXPECT_EQ(downloader.m_errorText, L"Fehler %s %n %*d %2147483648d 100%% (404) %d");

    server.Route("/g", [&](const TestHttpRequest& r) {
        return r.method == "HEAD" ? testsupport::ContentReply(r, data) : TextReply(503, "busy");
    });
    EXPECT_FALSE(Download("/g", "a"));
    EXPECT_EQ(downloader.m_errorText, L"Fehler %s %n %*d %2147483648d 100%% (503) %d Range: 400.000000- ");

    ASSERT_TRUE(CResourceRegistry::GetInstance()->LoadLanguage(R"({"DOWNLOAD_SERVER_ERROR": "No code %s"})"));
    server.Script("/f", {TextReply(404, "none")});
    EXPECT_FALSE(Download("/f", "a"));
    EXPECT_EQ(downloader.m_errorText, L"No code %s");
}

TEST_F(UrlDownloaderCURLTest, TransferFailuresNameTheirKind)
{
    httptest::LogCapture log;
    // Nothing listens: the size query fails, the error code stays 0, the result says why.
    CTestHttpServer closed;
    closed.Start();
    const std::string deadUrl = closed.Url("/x");
    closed.Stop();
    EXPECT_FALSE(downloader.Download(Utf8ToWString(deadUrl).c_str(), folder.Windows("dead").c_str(), 0));
    EXPECT_EQ(downloader.m_errorCode, 0);
    EXPECT_EQ(downloader.m_errorText, L"get size failure!");
    EXPECT_EQ(downloader.m_result, HttpResult::Transfer(CURLE_COULDNT_CONNECT));
    EXPECT_THAT(log.LineWith(deadUrl),
                HasSubstr("size query of " + deadUrl + " for " + WStringToUtf8(folder.Windows("dead")) +
                          " failed: transfer code 7 (Couldn't connect to server)"));

    // The connection ends half way: expected and received bytes are in the line.
    server.Route("/cut", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, data);
        if (r.method == "GET") reply.cutAfter = 500;
        return reply;
    });
    EXPECT_FALSE(Download("/cut", "cut"));
    EXPECT_EQ(downloader.m_errorCode, CURLE_PARTIAL_FILE);
    EXPECT_EQ(downloader.m_result, HttpResult::Transfer(CURLE_PARTIAL_FILE));
    EXPECT_FALSE(downloader.m_result.IsDiskFull());
    EXPECT_THAT(log.LineWith("https://files.example.test/cut"),
                HasSubstr("failed: transfer code 18 (Transferred a partial file); 500 of 1000 bytes received"));
    // What did arrive is in the file for the next call to continue after.
    EXPECT_EQ(httptest::ReadAll(folder.Linux("cut")), data.substr(0, 500));

    // A disk that takes nothing: libcurl's write error, with the system's reason, whether
    // the write fails at the end, while the transfer runs, or while the link is slow.
    const std::string big = httptest::Pattern(300000, 9);
    struct {
        const char* path;
        const std::string* body;
        size_t bytesPerSecond;
    } full[] = {{"/full", &data, 0}, {"/full-big", &big, 0}, {"/full-slow", &data, 2000}};
    for (const auto& c : full) {
        server.Route(c.path, [&c](const TestHttpRequest& r) {
            TestHttpReply reply = testsupport::ContentReply(r, *c.body);
            if (r.method == "GET") reply.bytesPerSecond = c.bytesPerSecond;
            return reply;
        });
        const std::string url = std::string("https://files.example.test") + c.path;
        EXPECT_FALSE(downloader.Download(Utf8ToWString(url).c_str(), L"Z:\\dev\\full", 0)) << c.path;
        EXPECT_EQ(downloader.m_errorCode, CURLE_WRITE_ERROR) << c.path;
        EXPECT_TRUE(downloader.m_result.IsDiskFull()) << c.path;
        EXPECT_THAT(log.LineWith(url + " into"),
                    HasSubstr("writing the file: system error 112 (There is not enough space on the disk.)"))
            << c.path;
    }
}

// Received pieces are gathered into blocks on their way to the file: from any point a
// partial file ends at, over plain HTTP (large pieces) and HTTPS (small ones), the file
// comes out whole.
TEST_F(UrlDownloaderCURLTest, FileIsWholeFromAnyResumePoint)
{
    const std::string big = httptest::Pattern(300001, 21);
    server.ServeContent("/big", big);
    CTestHttpServer plain({false, CTestHttpServer::Certificate::Trusted, {}});
    plain.Start();
    plain.ServeContent("/big", big);
    const size_t starts[] = {0, 1, 32767, 32768, 65537, 131073, 299999};
    for (bool secure : {false, true}) {
        const std::wstring url =
            secure ? std::wstring(L"https://files.example.test/big") : Utf8ToWString(plain.Url("/big"));
        for (size_t start : starts) {
            const std::string file = (secure ? "s-" : "p-") + std::to_string(start);
            if (start > 0) httptest::WriteAll(folder.Linux(file), big.substr(0, start));
            ASSERT_TRUE(downloader.Download(url.c_str(), folder.Windows(file).c_str(), 0))
                << secure << " " << start << " " << WStringToUtf8(downloader.m_errorText);
            EXPECT_TRUE(httptest::ReadAll(folder.Linux(file)) == big) << secure << " " << start;
        }
    }
}

TEST_F(UrlDownloaderCURLTest, StopFlagEndsTheTransferAndTheNextCallResumes)
{
    const std::string big = httptest::Pattern(400000, 3);
    std::atomic<int> served{0};
    server.Route("/f", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, big);
        if (r.method == "GET" && served++ == 0) reply.bytesPerSecond = 200000;
        return reply;
    });
    // The file follows a slow link while the transfer runs.
    std::thread stopper([&] {
        while (!std::filesystem::exists(folder.Linux("a")) || std::filesystem::file_size(folder.Linux("a")) < 50000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        owner.stop = true;
    });
    httptest::LogCapture log;
    EXPECT_FALSE(Download("/f", "a"));
    stopper.join();
    EXPECT_EQ(downloader.m_errorCode, 42);
    EXPECT_TRUE(downloader.m_result.IsPaused());
    EXPECT_EQ(downloader.m_errorText, L"User cancel current download thread! (https://files.example.test/f)");
    size_t partial = std::filesystem::file_size(folder.Linux("a"));
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, big.size());
    // Every byte received before the stop is in the file.
    EXPECT_THAT(log.LineWith("stopped by its owner; "),
                HasSubstr("; " + std::to_string(partial) + " of " + std::to_string(big.size()) + " bytes received"));

    owner.stop = false;
    ASSERT_TRUE(Download("/f", "a"));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == big);
    auto gets = Gets();
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].Header("Range"), "bytes=" + std::to_string(partial) + "-");
}

TEST_F(UrlDownloaderCURLTest, AbortEndsAStalledTransferAtOnce)
{
    const std::string big = httptest::Pattern(300000, 5);
    server.Route("/f", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, big);
        reply.stallAfter = 100000;
        return reply;
    });
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point aborted;
    std::thread aborter([&] {
        while (!std::filesystem::exists(folder.Linux("a")) || std::filesystem::file_size(folder.Linux("a")) < 100000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // now it is stalled
        aborted = std::chrono::steady_clock::now();
        downloader.Abort();
    });
    EXPECT_FALSE(Download("/f", "a"));
    auto ended = std::chrono::steady_clock::now();
    aborter.join();
    EXPECT_LT(ended - aborted, std::chrono::seconds(1));
    EXPECT_NE(downloader.m_errorCode, 0);
    EXPECT_EQ(std::filesystem::file_size(folder.Linux("a")), 100000u);
}

TEST_F(UrlDownloaderCURLTest, RefusesBadCertificatesAndHttpsToHttpRedirects)
{
    for (auto kind : {CTestHttpServer::Certificate::WrongHost, CTestHttpServer::Certificate::Untrusted}) {
        CTestHttpServer bad({true, kind, {"files.example.test"}});
        bad.Start();
        bad.ServeContent("/f", data);
        httptest::ScopedTransport mapped(&bad);
        EXPECT_FALSE(Download("/f", "a"));
        EXPECT_EQ(downloader.m_errorText, L"get size failure!");
        EXPECT_TRUE(bad.Requests().empty());
    }
    CTestHttpServer plain({false, CTestHttpServer::Certificate::Trusted, {}});
    plain.Start();
    plain.ServeContent("/f", data);
    server.Route("/down", [&](const TestHttpRequest&) { return testsupport::RedirectReply(302, plain.Url("/f")); });
    EXPECT_FALSE(Download("/down", "b"));
    EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(UrlDownloaderCURLTest, CreatesMissingFoldersAndReportsAnUnopenableTarget)
{
    server.ServeContent("/f", data);
    ASSERT_TRUE(Download("/f", "deep/er/a.bin"));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("deep/er/a.bin")) == data);
    httptest::LogCapture log;
    std::filesystem::create_directories(folder.Linux("dir"));
    EXPECT_FALSE(Download("/f", "dir"));
    EXPECT_NE(downloader.m_errorCode, 0);
    EXPECT_EQ(downloader.m_serverError, 0);
    EXPECT_EQ(downloader.m_result, HttpResult::System(downloader.m_errorCode));
    EXPECT_THAT(log.LineWith(WStringToUtf8(folder.Windows("dir"))), HasSubstr("failed: " + downloader.m_result.Text()));

    // A read-only partial file cannot be continued: access denied, and it stays as it was.
    httptest::WriteAll(folder.Linux("locked"), data.substr(0, 100));
    ASSERT_TRUE(SetFileAttributesW(folder.Windows("locked").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Download("/f", "locked"));
    EXPECT_EQ(downloader.m_errorCode, static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(downloader.m_result, HttpResult::System(ERROR_ACCESS_DENIED));
    EXPECT_THAT(log.LineWith(WStringToUtf8(folder.Windows("locked"))),
                HasSubstr("download of https://files.example.test/f into " + WStringToUtf8(folder.Windows("locked")) +
                          " failed: system error 5 (Access is denied.); opening the file for writing"));
    EXPECT_EQ(httptest::ReadAll(folder.Linux("locked")), data.substr(0, 100));
}

TEST_F(UrlDownloaderCURLTest, ReportsPercentSpeedAndTimeLeft)
{
    const std::string big = httptest::Pattern(300000, 9);
    server.Route("/f", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, big);
        reply.bytesPerSecond = 200000;
        return reply;
    });
    httptest::WriteAll(folder.Linux("a"), big.substr(0, 60000));
    ASSERT_TRUE(Download("/f", "a"));
    std::vector<int> percents = owner.percents;
    ASSERT_FALSE(percents.empty());
    EXPECT_GE(percents.front(), 20); // counted from the resumed offset, not from 0
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(percents.back(), 100);
    EXPECT_GT(downloader.GetSpeed(), 20000);
    EXPECT_LT(downloader.GetSpeed(), 2000000); // paced at 200000 B/s; loose against busy machines
    std::wstring left = downloader.GetTimeLeftText();
    EXPECT_EQ(left.size(), 8u);
    EXPECT_EQ(left.substr(0, 6), L"00:00:");
}

TEST_F(UrlDownloaderCURLTest, CombinedProgressCountsTheWholeJob)
{
    const std::string big = httptest::Pattern(300000, 11);
    server.Route("/f", [&](const TestHttpRequest& r) {
        TestHttpReply reply = testsupport::ContentReply(r, big);
        reply.bytesPerSecond = 250000;
        return reply;
    });
    downloader.SetJobTotal(1200000);
    downloader.SetJobDone(600000);
    ASSERT_TRUE(Download("/f", "a"));
    ASSERT_FALSE(owner.percents.empty());
    for (int p : owner.percents) {
        EXPECT_GE(p, 50);
        EXPECT_LE(p, 75);
    }
}

TEST_F(UrlDownloaderCURLTest, SpeedLimitHoldsTheTransferBack)
{
    const std::string big = httptest::Pattern(1 << 20, 13);
    server.ServeContent("/f", big);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Download("/f", "a", 512));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("a")) == big);
    // 1 MiB at 512 KiB/s: two seconds less the short burst; generous above.
    EXPECT_GE(seconds, 2.0 - CSpeedLimiter::kBurstSeconds - 0.05);
    EXPECT_LT(seconds, 10.0);

    // Lifting the limit during the transfer takes effect at once.
    std::thread lifter([&] {
        while (!std::filesystem::exists(folder.Linux("b")) || std::filesystem::file_size(folder.Linux("b")) < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        downloader.SetSpeedLimit(0);
    });
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Download("/f", "b", 100)); // 100 KiB/s would need ten seconds
    lifter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("b")) == big);
}

TEST(UrlDownloaderCURLText, TimeLeft)
{
    ASSERT_TRUE(CResourceRegistry::GetInstance()->LoadLanguage(kEnglishTexts));
    struct {
        double seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"00:00:00"},
        {61.5, L"00:01:01"},
        {24 * 3600 + 59 * 60, L"24:59:00"},
        {24 * 3600 + 3599.9, L"24:59:59"},
        {25 * 3600, L"Over 1d"},
        {1e9, L"Over 1d"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDownloaderCURL::TimeLeftText(c.seconds), c.text) << c.seconds;
}

TEST(UrlDownloaderCURLText, TextsFollowTheLoadedLanguage)
{
    ASSERT_TRUE(CResourceRegistry::GetInstance()->LoadLanguage(R"({"TIME_OVER_ONEDAY": "\u00dcber 1 T."})"));
    EXPECT_EQ(UrlDownloaderCURL::TimeLeftText(26 * 3600), L"\u00dcber 1 T.");
}

TEST(UrlDownloaderCURLNginx, ResumesFromAnHttp2ServerAndReportsItsErrors)
{
    if (!testsupport::CNginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    httptest::TempFolder folder;
    const std::string data = httptest::Pattern(250000, 17);
    std::filesystem::create_directories(folder.Linux("www"));
    httptest::WriteAll(folder.Linux("www/p.7z"), data);
    testsupport::CNginxServer nginx({folder.Linux("www"), true, true, ""});
    nginx.Start();
    httptest::ScopedTransport transport;
    httptest::WriteAll(folder.Linux("p.7z"), data.substr(0, 123457));
    UrlDownloaderCURL downloader;
    std::wstring url = Utf8ToWString(nginx.Url("/p.7z"));
    ASSERT_TRUE(downloader.Download(url.c_str(), folder.Windows("p.7z").c_str(), 0));
    EXPECT_TRUE(httptest::ReadAll(folder.Linux("p.7z")) == data);
    std::wstring missing = Utf8ToWString(nginx.Url("/missing.7z"));
    EXPECT_FALSE(downloader.Download(missing.c_str(), folder.Windows("m.7z").c_str(), 0));
    EXPECT_EQ(downloader.m_errorCode, 404);
    EXPECT_EQ(downloader.m_serverError, 1);
}

} // namespace
