/*
 * Runs each probe kind against real peers on loopback: HTTP, TCP, UDP, WebSocket and download
 * workers come from CreateNetTryWorker, run through DoTry, and their FNetTryResult is checked with
 * ExpectSuccess or ExpectFailure. The fixture installs a fixed clock and gives the curl transport
 * the test servers' CA file before starting a plain and a TLS server. Afterwards it restores the
 * transport settings and the download caps, which the download test lowers, so each test starts
 * from the same settings. A CNetTryEventRecorder collects the events each probe posts, and the
 * tests compare their ids and JSON parameters. Further tests cover the result's JSON form, host
 * extraction and the worker factory's type ids.
 */
#include <FixedClock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "NetTryTestKit.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"
#include "probes/CDownloadNetTryWorker.h"
#include "probes/CNetTryWorkerBase.h"
#include "probes/NetTryResult.h"
#include "tcp/CTcpListener.h"
#include "udp/CUdpEchoServer.h"
#include "websocket/CWebSocketServer.h"

using testsupport::CTcpListener;
using testsupport::CTestHttpServer;
using testsupport::CUdpEchoServer;
using testsupport::CWebSocketServer;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

// An empty indentation makes the writer emit one line with no whitespace, which the literal
// strings in JsonTruncatesCostsAndKeepsEveryMember rely on; those strings list members
// alphabetically, the key order of a jsoncpp object.
std::string Json(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Probes against real peers on loopback; the pause after a failed attempt is taken on a
// clock that stands still, so it costs nothing.
class NetTryProbesTest : public ::testing::Test {
protected:
    // The clock goes in first so that any pause a probe takes after a failed attempt runs on it;
    // without the CA file the probes could not verify m_https's certificate.
    void SetUp() override
    {
        m_clock = CFixedClock::Install(2025, 3, 4, 5, 6, 7, 0);
        CurlTransportSettings transport;
        transport.caFile = CTestHttpServer::CaFile();
        SetCurlTransportSettings(transport);
        m_http.Start();
        m_https.Start();
    }
    // The caps are given in the same order the download test uses, size in bytes then time, so 64
    // MiB and 60 are restored after that test shrinks them.
    void TearDown() override
    {
        SetCurlTransportSettings(CurlTransportSettings());
        SetNetTryDownloadLimits(64ll * 1024 * 1024, 60);
    }

    // A null worker fails the EXPECT and yields a default FNetTryResult, which carries result 0,
    // status -1 and "Not Try", as the fresh-result JSON test shows.
    FNetTryResult Probe(const std::string& address, int protocol, bool silent = false)
    {
        std::unique_ptr<CNetTryWorkerBase> worker = CreateNetTryWorker({address, protocol}, silent);
        EXPECT_NE(nullptr, worker);
        if (!worker) return FNetTryResult();
        return worker->DoTry();
    }
    // Gives an address with no scheme, the host:port form that the TCP and UDP probes take and
    // that the HTTP probe also accepts.
    std::string Local(int port) const { return "127.0.0.1:" + std::to_string(port); }

    CClockGuard m_clockGuard;
    std::shared_ptr<CFixedClock> m_clock;
    CNetTryEventRecorder m_events;
    CTestHttpServer m_http{CTestHttpServer::Options{false, CTestHttpServer::Certificate::Trusted, {}}};
    CTestHttpServer m_https;
};

void ExpectSuccess(const FNetTryResult& r, const char* type, int protocol, int status)
{
    EXPECT_EQ(1, r.result);
    EXPECT_EQ(protocol, r.protocol);
    EXPECT_EQ(type, r.protocol_str);
    EXPECT_EQ(status, r.status_code);
    EXPECT_EQ("127.0.0.1", r.ip);
    EXPECT_EQ("127.0.0.1", r.url);
    EXPECT_EQ("No error", r.error_msg);
    EXPECT_GE(r.dns_cost, 0);
    EXPECT_GE(r.connect_cost, 0);
    EXPECT_GE(r.ping_cost, r.dns_cost);
    EXPECT_GE(r.total_cost, r.ping_cost);
}

// On failure status_code holds the curl code and error_msg holds curl_easy_strerror's text for it;
// the ip is empty and the costs stay at -1, except connect_cost, which is 0.
void ExpectFailure(const FNetTryResult& r, int protocol, int code)
{
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(protocol, r.protocol);
    EXPECT_EQ(code, r.status_code);
    EXPECT_EQ(curl_easy_strerror(static_cast<CURLcode>(code)), r.error_msg);
    EXPECT_EQ("", r.ip);
    EXPECT_EQ(-1, r.dns_cost);
    EXPECT_EQ(0, r.connect_cost);
    EXPECT_EQ(-1, r.total_cost);
    EXPECT_EQ(-1, r.ping_cost);
}

// Any answer counts as reached: both 200 and 404 give result 1. The https probe goes to m_https,
// which has no /ok route and so answers 404; that is why only two requests land on m_http.
TEST_F(NetTryProbesTest, HttpProbeSendsAHeadAndCountsAnyAnswerAsReached)
{
    m_http.Route("/ok", [](const testsupport::TestHttpRequest&) { return TextReply(200, "hello"); });
    FNetTryResult ok = Probe("http://" + Local(m_http.Port()) + "/ok", 1);
    ExpectSuccess(ok, "http", 1, 200);
    FNetTryResult missing = Probe(Local(m_http.Port()) + "/missing", 1);
    ExpectSuccess(missing, "http", 1, 404);
    FNetTryResult secure = Probe(m_https.Url("/ok"), 1);
    ExpectSuccess(secure, "http", 1, 404);
    ASSERT_EQ(2u, m_http.Requests().size());
    EXPECT_EQ("HEAD", m_http.Requests()[0].method);

    // Three probes post three events. The first one's params are compared once as parsed JSON and
    // once as text, which pins the member order and the trailing line feed.
    ASSERT_EQ(3u, m_events.Events().size());
    const FRecordedEvent event = m_events.Events()[0];
    EXPECT_EQ(L"http", event.id);
    EXPECT_EQ(L"probe_network", event.page);
    // The result's members in the order the probes list them, with the line feed of the
    // library's compact writer.
    Json::Value sent;
    std::istringstream in(event.params);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &sent, nullptr));
    EXPECT_EQ(NetTryResultToJson(ok), sent);
    // A find result of 0 means the text begins with this prefix, not just that it contains it.
    EXPECT_EQ(0u,
              event.params.find("{\"result\":1,\"ip\":\"127.0.0.1\",\"url\":\"127.0.0.1\",\"protocol_str\":\"http\","
                                "\"dns_cost\":"))
        << event.params;
    EXPECT_NE(std::string::npos, event.params.find(",\"status_code\":200,\"error_msg\":\"No error\"}\n"))
        << event.params;
    EXPECT_NE(std::string::npos, event.params.find("\"error_msg\":\"No error\""));
}

// A TCP success carries status 0, and WaitForAccepted confirms the listener really took the
// connection. A closed port fails with CURLE_COULDNT_CONNECT: ip is empty but url still names the
// host, and the failure posts a "tcp_Error" event.
TEST_F(NetTryProbesTest, TcpProbeConnectsAndAClosedPortFailsWithItsCode)
{
    CTcpListener listener;
    listener.Start();
    ExpectSuccess(Probe(Local(listener.Port()), 2), "tcp", 2, 0);
    EXPECT_TRUE(listener.WaitForAccepted(1, 5000));

    const FNetTryResult closed = Probe(Local(CTcpListener::ClosedPort()), 2);
    ExpectFailure(closed, 2, CURLE_COULDNT_CONNECT);
    EXPECT_EQ("127.0.0.1", closed.url);
    EXPECT_EQ((std::vector<std::wstring>{L"tcp", L"tcp_Error"}), m_events.Ids());
    // The failure event's members in the order the probes list them.
    EXPECT_EQ("{\"retry_count\":-1,\"status_code\":7,\"error_msg\":\"Couldn't connect to server\","
              "\"host\":\"127.0.0.1\",\"protocol\":2}\n",
              m_events.Events()[1].params);
}

// The ids are checked before the failing probe runs, so only the success's event is listed; a host
// under .invalid cannot resolve, which gives CURLE_COULDNT_RESOLVE_HOST.
TEST_F(NetTryProbesTest, UdpProbeConnectsADatagramSocket)
{
    CUdpEchoServer echo;
    echo.Start();
    ExpectSuccess(Probe(Local(echo.Port()), 3), "udp", 3, 0);
    EXPECT_EQ((std::vector<std::wstring>{L"udp"}), m_events.Ids());
    ExpectFailure(Probe("udp-host.invalid:53", 3), 3, CURLE_COULDNT_RESOLVE_HOST);
}

// ws and wss both succeed with 101. Only one request reaches the plain server's /ws because the
// secure probe went to the other server. A reply with the wrong key or plain HTTP fails with
// CURLE_WEIRD_SERVER_REPLY.
TEST_F(NetTryProbesTest, WebSocketProbeAcceptsOnlyTheRightHandshake)
{
    CWebSocketServer plain(false), secure(true);
    plain.Start();
    secure.Start();
    ExpectSuccess(Probe(plain.Url(), 5), "websocket", 5, 101);
    ExpectSuccess(Probe(secure.Url(), 5), "websocket", 5, 101);
    const auto requests = plain.Server().Requests("/ws");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    EXPECT_EQ("websocket", requests[0].Header("Upgrade"));
    EXPECT_EQ("13", requests[0].Header("Sec-WebSocket-Version"));
    EXPECT_EQ("127.0.0.1:" + std::to_string(plain.Server().Port()), requests[0].Header("Host"));

    plain.SetAnswer(CWebSocketServer::Answer::WrongKey);
    ExpectFailure(Probe(plain.Url(), 5), 5, CURLE_WEIRD_SERVER_REPLY);
    plain.SetAnswer(CWebSocketServer::Answer::PlainHttp);
    ExpectFailure(Probe(plain.Url(), 5), 5, CURLE_WEIRD_SERVER_REPLY);
    // wss speaks TLS first: a peer that hangs up instead fails the probe.
    CTcpListener hangsUp;
    hangsUp.Start();
    const FNetTryResult noTls = Probe("wss://" + Local(hangsUp.Port()) + "/ws", 5);
    EXPECT_EQ(0, noTls.result);
    // Either of the two codes is accepted for a peer that closes before any TLS.
    EXPECT_TRUE(noTls.status_code == CURLE_SSL_CONNECT_ERROR || noTls.status_code == CURLE_RECV_ERROR)
        << noTls.status_code;
    ExpectFailure(Probe("ws://" + Local(CTcpListener::ClosedPort()) + "/ws", 5), 5, CURLE_COULDNT_CONNECT);
    // The two successes post "websocket" and the four failures, hang-up included, post
    // "websocket_Error".
    EXPECT_EQ((std::vector<std::wstring>{L"websocket", L"websocket", L"websocket_Error", L"websocket_Error",
                                         L"websocket_Error", L"websocket_Error"}),
              m_events.Ids());
}

// Each case makes the server answer with a different Upgrade or Connection header. Only the case
// with different letter case and a token list that contains the right token is accepted; each of
// the others fails with CURLE_WEIRD_SERVER_REPLY.
TEST_F(NetTryProbesTest, WebSocketProbeChecksTheUpgradeAndConnectionHeaders)
{
    CWebSocketServer server(false);
    server.Start();
    struct Case {
        const char* what;
        CWebSocketServer::Answer answer;
        bool accepted;
    } cases[] = {
        {"without Upgrade", CWebSocketServer::Answer::NoUpgrade, false},
        {"another protocol", CWebSocketServer::Answer::OtherUpgrade, false},
        {"without Connection", CWebSocketServer::Answer::NoConnection, false},
        {"Connection without the token", CWebSocketServer::Answer::OtherConnection, false},
        {"other letter case and a token list", CWebSocketServer::Answer::TokenList, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetAnswer(c.answer);
        if (c.accepted)
            ExpectSuccess(Probe(server.Url(), 5), "websocket", 5, 101);
        else
            ExpectFailure(Probe(server.Url(), 5), 5, CURLE_WEIRD_SERVER_REPLY);
    }
}

// The download path is the module folder's NetTry\NetTryDownForm, then Normal or Silent, then the
// URL's extension, with no suffix when the URL has none. Each successful fetch leaves the full
// 3000 bytes on disk.
TEST_F(NetTryProbesTest, DownloadProbeFetchesIntoTheNetTryFolderWithinItsCaps)
{
    const std::string content(3000, 'd');
    m_http.ServeContent("/files/file.bin", content);
    m_http.ServeContent("/files/noext", content);
    const std::wstring normal = GetModuleDir() + L"NetTry\\NetTryDownFormNormal.bin";
    const std::wstring silent = GetModuleDir() + L"NetTry\\NetTryDownFormSilent.bin";
    EXPECT_EQ(normal, NetTryDownloadPath("http://h/files/file.bin", false));
    EXPECT_EQ(silent, NetTryDownloadPath("http://h/files/file.bin", true));
    EXPECT_EQ(GetModuleDir() + L"NetTry\\NetTryDownFormNormal", NetTryDownloadPath("http://h/files/noext", false));

    const std::string base = "http://" + Local(m_http.Port());
    ExpectSuccess(Probe(base + "/files/file.bin", 6), "download", 6, 200);
    EXPECT_EQ(3000.0, GetFileSizeBytes(normal));
    ExpectSuccess(Probe(base + "/files/file.bin", 6, true), "download", 6, 200);
    EXPECT_EQ(3000.0, GetFileSizeBytes(silent));
    ExpectSuccess(Probe(base + "/files/noext", 6), "download", 6, 200);
    EXPECT_EQ(3000.0, GetFileSizeBytes(GetModuleDir() + L"NetTry\\NetTryDownFormNormal"));

    // Unlike the HTTP probe, a download counts a 404 as a failure, and it is one of the three
    // "download_Error" events listed below.
    const FNetTryResult missing = Probe(base + "/files/missing.bin", 6);
    EXPECT_EQ(0, missing.result);
    EXPECT_EQ(404, missing.status_code);

    // An answer announced larger than the cap is refused before its body.
    SetNetTryDownloadLimits(1000, 60);
    // The cap of 1000 is below the 3000 bytes served, so the size check refuses the reply.
    ExpectFailure(Probe(base + "/files/file.bin", 6), 6, CURLE_FILESIZE_EXCEEDED);
    // One that lasts longer than the time cap is cut off, though it never slows down.
    SetNetTryDownloadLimits(1 << 20, 1);
    TestHttpReply slow = TextReply(200, std::string(20000, 's'));
    slow.bytesPerSecond = 4096;
    m_http.Script("/files/slow.bin", {slow});
    ExpectFailure(Probe(base + "/files/slow.bin", 6), 6, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ((std::vector<std::wstring>{L"download", L"download", L"download", L"download_Error", L"download_Error",
                                         L"download_Error"}),
              m_events.Ids());
}

// Every address names a scheme other than http or https, or, in the last case, a host that starts
// with "ftp." but has no scheme. Each must fail as unsupported or unresolvable, and the listener's
// zero accept count shows nothing reached its port.
TEST_F(NetTryProbesTest, OnlyHttpAndHttpsReachLibcurlWhateverTheAddressSays)
{
    CTcpListener listener;
    listener.Start();
    const std::string port = std::to_string(listener.Port());
    struct Case {
        std::string address;
        int protocol;
    } cases[] = {
        {"file:///etc/passwd", 1},
        {"dict://127.0.0.1:" + port + "/d", 1},
        {"gopher://127.0.0.1:" + port + "/", 2},
        {"smb://127.0.0.1:" + port + "/share", 3},
        {"telnet://127.0.0.1:" + port, 2},
        {"ftp://127.0.0.1:" + port + "/f.bin", 6},
        {"file:///etc/hostname", 6},
        {"ftp.127.0.0.1.nip.invalid:" + port, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const FNetTryResult r = Probe(c.address, c.protocol);
        EXPECT_EQ(0, r.result);
        EXPECT_TRUE(r.status_code == CURLE_UNSUPPORTED_PROTOCOL || r.status_code == CURLE_COULDNT_RESOLVE_HOST)
            << r.status_code;
    }
    EXPECT_EQ(0, listener.Accepted());
}

TEST(NetTryResultTest, JsonTruncatesCostsAndKeepsEveryMember)
{
    FNetTryResult r;
    r.result = 1;
    r.protocol = 1;
    r.protocol_str = "http";
    r.status_code = 204;
    r.ip = "10.0.0.1";
    r.url = "h.test";
    r.dns_cost = 1.9;
    r.connect_cost = 2.5;
    r.total_cost = 10.99;
    r.ping_cost = 4.4;
    r.error_msg = "No error";
    EXPECT_EQ("{\"connect_cost\":2,\"dns_cost\":1,\"error_msg\":\"No error\",\"ip\":\"10.0.0.1\","
              "\"ping_cost\":4,\"protocol_str\":\"http\",\"result\":1,\"status_code\":204,\"total_cost\":10,"
              "\"url\":\"h.test\"}",
              Json(NetTryResultToJson(r)));
    const FNetTryResult fresh;
    EXPECT_EQ("{\"connect_cost\":-1,\"dns_cost\":-1,\"error_msg\":\"Not Try\",\"ip\":\"\",\"ping_cost\":-1,"
              "\"protocol_str\":\"\",\"result\":0,\"status_code\":-1,\"total_cost\":-1,\"url\":\"\"}",
              Json(NetTryResultToJson(fresh)));
}

// Scheme, port, path and query are all dropped; a bare scheme with no host gives an empty string.
TEST(NetTryResultTest, UrlHostIsTheHostAlone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10.1.2.3:7000", "10.1.2.3"},
        {"https://api.example.test:8443/path/x?y=1", "api.example.test"},
        {"ws://h.test/chat", "h.test"},
        {"plain.host", "plain.host"},
        {"", ""},
        {"https://", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, GetUrlHost(c.first)) << c.first;
}

// Ids 1, 2, 3, 5 and 6 each map to a named worker, and 0, 4, 7 and -1 give null. A new worker
// keeps the address and silent flag, has a report callback set, and starts with CURLE_FAILED_INIT.
TEST(NetTryWorkerTest, FactoriesFollowTheTypeIdAndSkipTheRest)
{
    const std::pair<int, const char*> known[] = {
        {1, "http"}, {2, "tcp"}, {3, "udp"}, {5, "websocket"}, {6, "download"}};
    for (const auto& k : known) {
        std::unique_ptr<CNetTryWorkerBase> worker = CreateNetTryWorker({"a.test", k.first}, true);
        ASSERT_NE(nullptr, worker);
        EXPECT_EQ(k.first, worker->GetTypeId());
        EXPECT_EQ(k.second, worker->GetTypeName());
        EXPECT_EQ("a.test", worker->m_address);
        EXPECT_TRUE(worker->m_silent);
        EXPECT_TRUE(static_cast<bool>(worker->m_report));
        EXPECT_EQ(CURLE_FAILED_INIT, worker->m_curlCode);
    }
    for (int unknown : {0, 4, 7, -1}) EXPECT_EQ(nullptr, CreateNetTryWorker({"a.test", unknown}, false)) << unknown;
}

} // namespace
