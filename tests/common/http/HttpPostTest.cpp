#include "http/HttpPost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "HttpTestFixtures.h"
#include "http/CHttpConnection.h"
#include "https/CTestCertificateAuthority.h"

using testing::HasSubstr;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TestHttpRequest;
using testsupport::TextReply;

namespace {

class HttpPostTest : public ::testing::Test {
protected:
    HttpPostTest() : server({true, CTestHttpServer::Certificate::Trusted, {LAUNCHER_SERVICE_HOST_TEXT}})
    {
        server.Start();
        server.Route("/sdk/pc/config/pkgVerCheck",
                     [](const TestHttpRequest&) { return TextReply(200, "{\"code\":0}", "application/json"); });
        transport.reset(new httptest::ScopedTransport(&server));
    }
    TestHttpRequest OnlyRequest()
    {
        auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? TestHttpRequest() : requests.front();
    }
    // The names among wanted, in the order the request carried them.
    static std::vector<std::string> SentOrder(const TestHttpRequest& r, std::vector<std::string> wanted)
    {
        std::vector<std::string> order;
        for (const auto& name : r.HeaderNames())
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) order.push_back(name);
        return order;
    }

    CTestHttpServer server;
    std::unique_ptr<httptest::ScopedTransport> transport;
    const std::string serviceUrl = std::string("https://") + LAUNCHER_SERVICE_HOST_TEXT + "/sdk/pc/config/pkgVerCheck";
};

TEST(HttpHeaderSets, NamesAndValues)
{
    EXPECT_EQ(MakeEventLogHeaders(L"c2ln+/bg=="),
              (HttpHeaderList{
                  {"V-App-Id", "V-VEXA-ORVANE"}, {"V-Topic-Id", "vexa-orvane-event-log"}, {"V-Sign", "c2ln+/bg=="}}));
    EXPECT_EQ(MakeEventLogHeaders(L"\u00e9")[2].second, "\xC3\xA9");
    HttpHeaderList form{{"Content-Length", "123"},
                        {"Content-Type", "application/x-www-form-urlencoded"},
                        {"X-Requested-With", "keep-alive"},
                        {"User-Agent", "Mozilla/5.0 Orvane"}};
    EXPECT_EQ(MakeFormPostHeaders(123), form);
    EXPECT_EQ(MakeFormPostHeaders(0)[0].second, "0");
    HttpHeaderList withUdid = form;
    withUdid.emplace_back("X-UDID", "u1");
    withUdid.emplace_back("X-UDID2", "u2");
    EXPECT_EQ(MakeFormPostHeadersWithUdid(123, "u1", "u2"), withUdid);
}

TEST_F(HttpPostTest, FormPostSendsItsHeadersInNameOrder)
{
    const std::string body = "game_id=19503&sign=abc";
    HttpResponse r = HttpPost(serviceUrl, "application/x-www-form-urlencoded", body,
                              MakeFormPostHeadersWithUdid(static_cast<int>(body.size()), "UD1", "UD2"), 5);
    EXPECT_EQ(r.code, 200);
    EXPECT_EQ(r.body, "{\"code\":0}");
    EXPECT_EQ(r.headers["Content-Type"], "application/json");
    TestHttpRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Header("Host"), LAUNCHER_SERVICE_HOST_TEXT);
    EXPECT_EQ(sent.body, body);
    EXPECT_EQ(SentOrder(sent, {"Content-Length", "Content-Type", "User-Agent", "X-Requested-With", "X-UDID", "X-UDID2",
                               "V-App-Id"}),
              (std::vector<std::string>{"Content-Length", "Content-Type", "User-Agent", "X-Requested-With", "X-UDID",
                                        "X-UDID2"}));
    EXPECT_EQ(sent.Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(sent.Header("User-Agent"), "Mozilla/5.0 Orvane"); // the header takes the agent's place
    EXPECT_EQ(sent.Header("X-UDID"), "UD1");
    EXPECT_EQ(sent.Header("X-UDID2"), "UD2");
    auto names = sent.HeaderNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "User-Agent"), 1);
}

// A header of empty value goes out as itself (libcurl would drop a bare "Name:").
TEST_F(HttpPostTest, HeadersOfEmptyValueAreSent)
{
    const std::string body = "a=1";
    HttpResponse r = HttpPost(serviceUrl, "application/x-www-form-urlencoded", body,
                              MakeFormPostHeadersWithUdid(static_cast<int>(body.size()), "", ""), 5);
    EXPECT_EQ(r.code, 200);
    TestHttpRequest sent = OnlyRequest();
    auto names = sent.HeaderNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "X-UDID"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "X-UDID2"), 1);
    EXPECT_EQ(sent.Header("X-UDID"), "");
    EXPECT_EQ(sent.Header("X-UDID2"), "");
}

TEST_F(HttpPostTest, EventPostCarriesTheSignatureAndTheLauncherAgent)
{
    const std::string body = "{\"event\":1}";
    HttpResponse r = HttpPost(serviceUrl, "application/json", body, MakeEventLogHeaders(L"SIG=="), 5);
    EXPECT_EQ(r.code, 200);
    TestHttpRequest sent = OnlyRequest();
    EXPECT_EQ(SentOrder(sent, {"Content-Type", "V-App-Id", "V-Sign", "V-Topic-Id"}),
              (std::vector<std::string>{"Content-Type", "V-App-Id", "V-Sign", "V-Topic-Id"}));
    EXPECT_EQ(sent.Header("V-Sign"), "SIG==");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Header("User-Agent"), "vexa/1.0.0 (Windows; PC)");
    EXPECT_EQ(sent.Header("Content-Length"), std::to_string(body.size()));
}

TEST_F(HttpPostTest, ContentTypeArgumentReplacesTheListsAndEmptyBodyPosts)
{
    HttpHeaderList headers{{"Content-Type", "text/a"}, {"X-One", "1"}, {"Content-Type", "text/b"}, {"X-One", "2"}};
    HttpResponse r = HttpPost(serviceUrl, "application/x-www-form-urlencoded", "", headers, 5);
    EXPECT_EQ(r.code, 200);
    TestHttpRequest sent = OnlyRequest();
    auto names = sent.HeaderNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Content-Type"), 1);
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(std::count(names.begin(), names.end(), "X-One"), 1);
    EXPECT_EQ(sent.Header("X-One"), "2");
    EXPECT_EQ(sent.Header("Content-Length"), "0");
    EXPECT_EQ(sent.body, "");
}

TEST_F(HttpPostTest, ErrorAnswersAndFailedTransfers)
{
    httptest::LogCapture log;
    TestHttpReply notFound = TextReply(404, "no such page");
    notFound.Header("X-Trace", "t-1").Header("X-Pad", " padded  ");
    server.Script("/sdk/pc/config/pkgVerCheck", {notFound});
    HttpResponse r = HttpPost(serviceUrl, "text/plain", "x", {}, 5);
    EXPECT_EQ(r.code, 404);
    EXPECT_EQ(r.result, HttpResult::Status(404));
    EXPECT_THAT(log.LineWith(serviceUrl), HasSubstr("answered HTTP status 404 (Not Found) with 12 bytes"));
    EXPECT_EQ(r.body, "no such page");
    EXPECT_EQ(r.headers["X-Trace"], "t-1");
    EXPECT_EQ(r.headers["X-Pad"], "padded"); // "X-Pad:  padded  " loses its blanks
    EXPECT_EQ(r.headers["HTTP/1.1 404 Not Found"], "present");
    EXPECT_EQ(r.headers.count(""), 0u);

    TestHttpReply silent = TextReply(200, "late");
    silent.delayMs = 5000;
    server.Script("/sdk/pc/config/pkgVerCheck", {silent});
    auto start = std::chrono::steady_clock::now();
    r = HttpPost(serviceUrl, "text/plain", "x", {}, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.body, "Timeout was reached");
    EXPECT_EQ(r.result, HttpResult::Transfer(CURLE_OPERATION_TIMEDOUT));

    CTestHttpServer closed;
    closed.Start();
    std::string deadUrl = closed.Url("/p");
    closed.Stop();
    r = HttpPost(deadUrl, "text/plain", "x", {}, 5);
    EXPECT_EQ(r.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(r.body, "Couldn't connect to server");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_EQ(r.result, HttpResult::Transfer(CURLE_COULDNT_CONNECT));
    // The line names the address, the kind with its code and text, and libcurl's detail.
    std::string line = log.LineWith(deadUrl);
    EXPECT_THAT(line, HasSubstr("failed: transfer code 7 (Couldn't connect to server): "));
    EXPECT_THAT(line, HasSubstr("Failed to connect to 127.0.0.1 port"));
}

TEST_F(HttpPostTest, SuccessLogsNothingAndKeepsTheStatus)
{
    httptest::LogCapture log;
    HttpResponse r = HttpPost(serviceUrl, "text/plain", "x", {}, 5);
    EXPECT_EQ(r.result, HttpResult::Status(200));
    EXPECT_TRUE(r.result.IsOk());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(HttpPostTest, RefusesCertificatesOfTheWrongHostOrAnUnknownCa)
{
    for (auto kind : {CTestHttpServer::Certificate::WrongHost, CTestHttpServer::Certificate::Untrusted}) {
        CTestHttpServer bad({true, kind, {LAUNCHER_SERVICE_HOST_TEXT}});
        bad.Start();
        httptest::ScopedTransport mapped(&bad);
        HttpResponse r = HttpPost(serviceUrl, "text/plain", "secret=1", {}, 5);
        EXPECT_EQ(r.code, CURLE_PEER_FAILED_VERIFICATION);
        EXPECT_EQ(r.result, HttpResult::Transfer(CURLE_PEER_FAILED_VERIFICATION));
        EXPECT_TRUE(bad.Requests().empty());
    }
}

TEST_F(HttpPostTest, ConnectionKeepsItsSettingsBetweenRequests)
{
    server.Route("/a", [](const TestHttpRequest& r) { return TextReply(200, "A:" + r.body); });
    server.Script("/old", {testsupport::RedirectReply(302, "/a")});
    CHttpConnection connection(server.Url(""));
    connection.SetHeader("X-Session", "s1");
    connection.SetUserAgentPrefix("Probe/2");
    connection.SetBasicAuth("user", "pass");
    connection.FollowRedirects(true, 3);
    HttpResponse first = connection.Post("/a", "one");
    HttpResponse second = connection.Post("/old", "two");
    EXPECT_EQ(first.code, 200);
    EXPECT_EQ(first.body, "A:one");
    EXPECT_EQ(second.code, 200);
    EXPECT_EQ(connection.lastRequest.redirectCount, 1);
    EXPECT_EQ(connection.lastRequest.curlCode, 0);
    EXPECT_GT(connection.lastRequest.totalTime, 0);
    auto requests = server.Requests("/a");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.Header("X-Session"), "s1");
        EXPECT_EQ(r.Header("User-Agent"), "Probe/2 vexa/1.0.0 (Windows; PC)");
        EXPECT_EQ(r.Header("Authorization"), "Basic dXNlcjpwYXNz");
    }
}

TEST_F(HttpPostTest, ConnectionCaFileOverridesTheSharedSource)
{
    CTestHttpServer untrusted({true, CTestHttpServer::Certificate::Untrusted, {}});
    untrusted.Start();
    untrusted.ServeContent("/p", "ok");
    CHttpConnection connection(untrusted.Url(""));
    EXPECT_EQ(connection.Post("/p", "").code, CURLE_PEER_FAILED_VERIFICATION);
    connection.SetCaFile(testsupport::CTestCertificateAuthority::Untrusted().CaFile());
    EXPECT_EQ(connection.Post("/p", "").code, 200);
}

} // namespace
