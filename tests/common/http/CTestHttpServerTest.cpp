/*
 * Tests the helper servers used by the HTTP tests. CTestHttpServer is an in-process server with
 * ranges, HEAD, scripted replies, a request log and certificates from a test CA; CNginxServer runs
 * nginx with HTTP/2 over the same CA. Every request goes through plain libcurl set to trust the CA
 * file, so these checks do not depend on CCurlHelper. Scripted replies for a path answer one
 * request each, in order, before the path's route takes over, and a reply can use an old version
 * line or be cut short, throttled or stalled.
 */
#include "https/CTestHttpServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "https/CNginxServer.h"
#include "https/CTestCertificateAuthority.h"

using testsupport::CNginxServer;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;

namespace {

// What one transfer produced: its CURLcode, status, negotiated HTTP version, body and raw header
// lines.
struct Fetch {
    CURLcode rc = CURLE_OK;
    long status = 0;
    long httpVersion = 0;
    std::string body;
    std::string headers;
};

// Write and header callback for libcurl: appends the block to the std::string given as user data
// and returns its full length, since any other count makes libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A plain libcurl request that trusts the test CA.
Fetch Get(const std::string& url, const char* range = nullptr, bool head = false, curl_slist* connectTo = nullptr)
{
    Fetch f;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, CTestHttpServer::CaFile().c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, Append);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &f.headers);
    // Stops libcurl from using signals for its timeouts, which matters in a program that runs
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (range) curl_easy_setopt(h, CURLOPT_RANGE, range);
    if (head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // Sends a host name to the test server's address, so a certificate name can be checked without
    // DNS.
    if (connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
    f.rc = curl_easy_perform(h);
    // Status and version are read even after a failed perform, so a transfer that was cut short
    // still reports what its header said.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &f.httpVersion);
    curl_easy_cleanup(h);
    return f;
}

TEST(CTestHttpServer, ServesRangesHeadAnd416)
{
    CTestHttpServer server;
    server.Start();
    server.ServeContent("/f", "0123456789");
    struct Case {
        const char* range;
        long status;
        const char* body;
        const char* contentRange;
    } cases[] = {
        {nullptr, 200, "0123456789", nullptr},   {"3-", 206, "3456789", "bytes 3-9/10"},
        {"2-4", 206, "234", "bytes 2-4/10"},     {"-3", 206, "789", "bytes 7-9/10"},
        {"8-100", 206, "89", "bytes 8-9/10"},    {"10-", 416, "", "bytes */10"},
        {"0-1,4-5", 200, "0123456789", nullptr},
    };
    for (const Case& c : cases) {
        Fetch f = Get(server.Url("/f"), c.range);
        ASSERT_EQ(f.rc, CURLE_OK) << (c.range ? c.range : "");
        EXPECT_EQ(f.status, c.status) << (c.range ? c.range : "");
        EXPECT_EQ(f.body, c.body) << (c.range ? c.range : "");
        if (c.contentRange) {
            EXPECT_NE(f.headers.find(std::string("Content-Range: ") + c.contentRange), std::string::npos) << f.headers;
        }
    }
    Fetch head = Get(server.Url("/f"), nullptr, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.headers.find("Content-Length: 10"), std::string::npos);
    EXPECT_EQ(Get(server.Url("/missing")).status, 404);
}

TEST(CTestHttpServer, LogsRequestsWithHeadersInOrder)
{
    // svc.example.test is an extra name on the certificate; ConnectTo below sends it to the
    // server's port.
    CTestHttpServer server({true, CTestHttpServer::Certificate::Trusted, {"svc.example.test"}});
    server.Start();
    server.Route("/echo", [](const testsupport::TestHttpRequest& r) { return testsupport::TextReply(201, r.body); });
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Zeta: 1");
    // The trailing spaces must be trimmed in the log, since the check below expects "two".
    headers = curl_slist_append(headers, "Alpha: two  ");
    curl_slist* connectTo = curl_slist_append(nullptr, server.ConnectTo("svc.example.test").c_str());
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, "https://svc.example.test/echo?q=1");
    curl_easy_setopt(h, CURLOPT_CAINFO, CTestHttpServer::CaFile().c_str());
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "a=b");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_easy_perform(h), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    EXPECT_EQ(status, 201);
    EXPECT_EQ(body, "a=b");
    auto requests = server.Requests("/echo");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/echo?q=1");
    // Header lookup ignores case: curl sends "Host", and the test asks for "host".
    EXPECT_EQ(requests[0].Header("host"), "svc.example.test");
    EXPECT_EQ(requests[0].Header("Alpha"), "two");
    auto names = requests[0].HeaderNames();
    auto zeta = std::find(names.begin(), names.end(), "Zeta");
    auto alpha = std::find(names.begin(), names.end(), "Alpha");
    ASSERT_NE(zeta, names.end());
    // Header names keep the order they were sent in, so Alpha directly follows Zeta.
    EXPECT_EQ(alpha, zeta + 1);
}

TEST(CTestHttpServer, CertificatesThatClientsMustRefuse)
{
    for (auto kind : {CTestHttpServer::Certificate::WrongHost, CTestHttpServer::Certificate::Untrusted}) {
        CTestHttpServer server({true, kind, {}});
        server.Start();
        server.ServeContent("/f", "x");
        Fetch f = Get(server.Url("/f"));
        // Both codes are accepted because libcurl may report either one, depending on the kind of
        // failure and its TLS back end.
        EXPECT_TRUE(f.rc == CURLE_PEER_FAILED_VERIFICATION || f.rc == CURLE_SSL_CACERT) << f.rc;
        // The handshake fails first, so no request is ever logged.
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST(CTestHttpServer, ScriptedRepliesComeFirstThenTheRoute)
{
    CTestHttpServer server;
    server.Start();
    server.ServeContent("/f", "final");
    // The two scripted replies answer the first two requests in order; the third request falls
    // back to the route set by ServeContent.
    server.Script("/f", {testsupport::TextReply(503, "busy"), testsupport::RedirectReply(302, "/f?again")});
    EXPECT_EQ(Get(server.Url("/f")).status, 503);
    Fetch redirect = Get(server.Url("/f"));
    EXPECT_EQ(redirect.status, 302);
    EXPECT_NE(redirect.headers.find("Location: /f?again"), std::string::npos);
    EXPECT_EQ(Get(server.Url("/f")).body, "final");
}

TEST(CTestHttpServer, OldVersionCutOffAndThrottle)
{
    CTestHttpServer server;
    server.Start();
    std::string data(40000, 'd');
    TestHttpReply old = testsupport::TextReply(404, "gone");
    old.version = "HTTP/1.0";
    TestHttpReply cut = testsupport::TextReply(200, data);
    cut.cutAfter = 1000;
    TestHttpReply slow = testsupport::TextReply(200, data);
    slow.bytesPerSecond = 100000;
    server.Script("/f", {old, cut, slow});
    Fetch f = Get(server.Url("/f"));
    EXPECT_EQ(f.status, 404);
    // The header block starts with the status line, so its first 12 characters show the version
    // the server wrote.
    EXPECT_EQ(f.headers.compare(0, 12, "HTTP/1.0 404"), 0);
    f = Get(server.Url("/f"));
    // The connection closes after 1000 bytes although Content-Length promises 40000, so libcurl
    // fails.
    EXPECT_NE(f.rc, CURLE_OK);
    EXPECT_EQ(f.body.size(), 1000u);
    auto start = std::chrono::steady_clock::now();
    f = Get(server.Url("/f"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(f.body, data);
    EXPECT_GE(seconds, 0.35); // 40000 bytes at 100000 B/s cannot come sooner
}

TEST(CTestHttpServer, StopEndsAStalledAnswer)
{
    CTestHttpServer server;
    server.Start();
    TestHttpReply stall = testsupport::TextReply(200, std::string(100000, 's'));
    // The server sends 5000 bytes and then keeps the connection open without finishing.
    stall.stallAfter = 5000;
    server.Script("/f", {stall});
    std::thread stopper([&] {
        // Waits up to 5000 ms for the request to be logged, then 200 ms more so the 5000 bytes are
        // on their way, before Stop has to drop the hanging connection.
        server.WaitForRequests(1, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.Stop();
    });
    Fetch f = Get(server.Url("/f"));
    stopper.join();
    EXPECT_NE(f.rc, CURLE_OK);
    EXPECT_EQ(f.body.size(), 5000u);
}

TEST(CNginxServer, ServesHttp2OverTheTestCa)
{
    if (!CNginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    // The files nginx serves are written under the www folder of the test PKI folder.
    std::string root = testsupport::TestPkiFolder() + "/www";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/a.txt") << "hello";
    CNginxServer nginx({root, true, true, ""});
    nginx.Start();
    Fetch f = Get(nginx.Url("/a.txt"), "1-");
    EXPECT_EQ(f.rc, CURLE_OK);
    EXPECT_EQ(f.status, 206);
    // nginx negotiates HTTP/2, and the range "1-" skips the first byte of "hello".
    EXPECT_EQ(f.httpVersion, CURL_HTTP_VERSION_2_0);
    EXPECT_EQ(f.body, "ello");
    EXPECT_EQ(Get(nginx.Url("/missing")).status, 404);
}

} // namespace
