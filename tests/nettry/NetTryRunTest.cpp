/*
 * Drives whole CNetTryHelp runs: a run probes each target in order, hands each probe's text block
 * to its probe callbacks and the joined report to its done callbacks, and posts start, per-probe
 * and done events. Runs are started through RunWith with an FNetTryRun carrying callbacks, through
 * Run with callbacks registered beforehand, and through the static thread routines on the
 * process-wide instance. The fixture gives each test a sandbox, a fixed clock and an HTTP server
 * answering /ok. Stopping mid-run, empty lists, overlapping runs and the report header are covered
 * too.
 */
#include <FixedClock.h>
#include <Sandbox.h>
#include <WinMachine.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "CNetTryHelp.h"
#include "NetTryReport.h"
#include "NetTryTestKit.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"
#include "registry/CRegistry.h"
#include "tcp/CTcpListener.h"

using testsupport::CTcpListener;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

// A run's callbacks, recorded.
struct FRunLog {
    // In the overlapping test one run fires its callbacks on a second thread, so every push is
    // serialised by this lock.
    std::mutex lock;
    std::vector<std::string> blocks;
    std::vector<std::string> reports;

    // Each call adds one probe callback and one done callback that capture this, so the log must
    // outlive the run it is given to.
    FNetTryRun Make(bool silent = false)
    {
        FNetTryRun run;
        run.silent = silent;
        run.probeCallbacks.push_back([this](const std::string& block) {
            std::lock_guard<std::mutex> hold(lock);
            blocks.push_back(block);
        });
        run.doneCallbacks.push_back([this](const std::string& report) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(report);
        });
        return run;
    }
};

class NetTryRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Time line of the header test comes from this fixed clock.
        m_clock = CFixedClock::Install(2025, 3, 4, 5, 6, 7, 0, 3600);
        m_http.Route("/ok", [](const testsupport::TestHttpRequest&) { return TextReply(200, "ok"); });
        m_http.Start();
    }
    void TearDown() override { m_http.Stop(); }
    std::string HttpTarget(const std::string& path = "/ok") const
    {
        return "http://127.0.0.1:" + std::to_string(m_http.Port()) + path;
    }
    // The port has no listener, so a TCP probe to it fails to connect.
    static std::string Closed() { return "127.0.0.1:" + std::to_string(CTcpListener::ClosedPort()); }

    CSandbox m_box;
    CClockGuard m_clockGuard;
    std::shared_ptr<CFixedClock> m_clock;
    CNetTryEventRecorder m_events;
    CTestHttpServer m_http{CTestHttpServer::Options{false, CTestHttpServer::Certificate::Trusted, {}}};
    CNetTryHelp m_help;
};

// A block is one "Label: \tvalue\r\n" line per field. MaskCosts turns a reached probe's cost into
// '#' because it varies, while an unreached one always shows -1 and an empty Connect IP.
const char kReachableBlock[] = "Start Resolve: \t127.0.0.1\r\nConnect IP: \t127.0.0.1\r\nType: \thttp\r\n"
                               "Result: \t1\r\nCost: \t# ms\r\n";
const char kUnreachableBlock[] = "Start Resolve: \t127.0.0.1\r\nConnect IP: \t\r\nType: \ttcp\r\n"
                                 "Result: \t0\r\nCost: \t-1 ms\r\n";

// Type ids 4 and 0 have no worker, so those targets are skipped without a block or event, and four
// targets give two blocks. The report is each block followed by "\n", and the done event's
// "output" holds the same text.
TEST_F(NetTryRunTest, TwoTargetRunReportsEachBlockThenTheWholeReport)
{
    m_help.SetTargets({{HttpTarget(), 1}, {"ignored.test", 4}, {Closed(), 2}, {"never.test", 0}});
    FRunLog log;
    EXPECT_EQ(1, m_help.RunWith(log.Make()));

    ASSERT_EQ(2u, log.blocks.size());
    EXPECT_EQ(kReachableBlock, MaskCosts(log.blocks[0]));
    EXPECT_EQ(kUnreachableBlock, log.blocks[1]);
    ASSERT_EQ(1u, log.reports.size());
    const std::string report = log.reports[0];
    EXPECT_EQ(std::string(kReachableBlock) + "\n" + kUnreachableBlock + "\n", MaskCosts(report));
    EXPECT_EQ(log.blocks[0] + "\n" + log.blocks[1] + "\n", report);

    EXPECT_EQ((std::vector<std::wstring>{L"probe_network.net_try.start", L"http", L"tcp_Error",
                                         L"probe_network.net_try.done"}),
              m_events.Ids());
    FRecordedEvent done;
    ASSERT_TRUE(m_events.Find(L"probe_network.net_try.done", &done));
    Json::Value params;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(done.params.data(), done.params.data() + done.params.size(), &params, nullptr));
    EXPECT_EQ(report, params["output"].asString());
    EXPECT_EQ(1u, m_http.Requests("/ok").size());
}

// The /stop handler sets m_stop during the second probe. The run then returns 0, reports only the
// first block, calls no done callback and never connects to the third listener.
TEST_F(NetTryRunTest, StopDuringTheSecondProbeEndsWithoutCompletion)
{
    CTcpListener first, third;
    first.Start();
    third.Start();
    m_http.Route("/stop", [this](const testsupport::TestHttpRequest&) {
        m_help.m_stop = true;
        return TextReply(200, "stopping");
    });
    m_help.SetTargets({{"127.0.0.1:" + std::to_string(first.Port()), 2},
                       {HttpTarget("/stop"), 1},
                       {"127.0.0.1:" + std::to_string(third.Port()), 2}});
    FRunLog log;
    EXPECT_EQ(0, m_help.RunWith(log.Make()));
    EXPECT_EQ(1u, log.blocks.size());
    EXPECT_TRUE(log.reports.empty());
    EXPECT_TRUE(first.WaitForAccepted(1, 5000));
    EXPECT_EQ(0, third.Accepted());
    // The probe under way ends by itself, but its event is not posted.
    EXPECT_EQ((std::vector<std::wstring>{L"probe_network.net_try.start", L"tcp"}), m_events.Ids());

    // Once stopped, always stopped: a later run posts nothing.
    FRunLog later;
    EXPECT_EQ(0, m_help.RunWith(later.Make()));
    EXPECT_TRUE(later.blocks.empty());
    EXPECT_EQ(2u, m_events.Ids().size());
}

// With no targets the run still completes, returning 1 and calling the done callback once with an
// empty report.
TEST_F(NetTryRunTest, EmptyListCompletesAtOnceWithTheEmptyReport)
{
    FRunLog log;
    EXPECT_EQ(1, m_help.RunWith(log.Make()));
    EXPECT_TRUE(log.blocks.empty());
    EXPECT_EQ((std::vector<std::string>{""}), log.reports);
    EXPECT_EQ((std::vector<std::wstring>{L"probe_network.net_try.start", L"probe_network.net_try.done"}),
              m_events.Ids());
}

// The second Run sends a second request to /ok, yet neither count grows, so callbacks registered
// through AddProbeCallback and AddDoneCallback are used by one run only.
TEST_F(NetTryRunTest, RegisteredCallbacksBelongToTheNextRunOnly)
{
    m_help.SetTargets({{HttpTarget(), 1}});
    std::vector<std::string> blocks, reports;
    m_help.AddProbeCallback([&](const std::string& block) { blocks.push_back(block); });
    m_help.AddDoneCallback([&](const std::string& report) { reports.push_back(report); });
    EXPECT_EQ(1, m_help.Run(false));
    EXPECT_EQ(1u, blocks.size());
    EXPECT_EQ(1u, reports.size());
    // A second run probes again but calls nothing registered before the first.
    EXPECT_EQ(1, m_help.Run(false));
    EXPECT_EQ(1u, blocks.size());
    EXPECT_EQ(1u, reports.size());
    EXPECT_EQ(2u, m_http.Requests("/ok").size());
}

// Run a starts on its own thread and is held up 300 ms on /slow; run b starts once that first
// request has arrived. The request order slow, ok, slow, ok shows that b waited for a to finish.
TEST_F(NetTryRunTest, OverlappingRunsEachHearOnlyTheirOwnProbes)
{
    TestHttpReply slow = TextReply(200, "slow");
    slow.delayMs = 300;
    m_http.Route("/slow", [slow](const testsupport::TestHttpRequest&) { return slow; });
    m_help.SetTargets({{HttpTarget("/slow"), 1}, {HttpTarget(), 1}});
    FRunLog a, b;
    std::thread first([&] { m_help.RunWith(a.Make(true)); });
    ASSERT_TRUE(m_http.WaitForRequests(1, 10000));
    m_help.RunWith(b.Make());
    first.join();
    EXPECT_EQ(2u, a.blocks.size());
    EXPECT_EQ(2u, b.blocks.size());
    ASSERT_EQ(1u, a.reports.size());
    ASSERT_EQ(1u, b.reports.size());
    EXPECT_EQ(a.blocks[0] + "\n" + a.blocks[1] + "\n", a.reports[0]);
    EXPECT_EQ(b.blocks[0] + "\n" + b.blocks[1] + "\n", b.reports[0]);
    // The runs did not interleave: the second began after the first had ended.
    const auto requests = m_http.Requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ((std::vector<std::string>{"/slow", "/ok", "/slow", "/ok"}),
              (std::vector<std::string>{requests[0].path, requests[1].path, requests[2].path, requests[3].path}));
}

// Each of the three calls that complete posts start and done for the empty list, which makes six
// events; the null job returns 0 and posts nothing. The flag is a fresh heap allocation that is
// not deleted here.
TEST_F(NetTryRunTest, RunNetTryOwnsItsFlagAndTakesNullAsNotSilent)
{
    // Through the process-wide object, as a thread start routine.
    CNetTryHelp::GetInstance()->SetTargets({});
    EXPECT_EQ(1u, CNetTryHelp::RunNetTry(new bool(true)));
    EXPECT_EQ(1u, CNetTryHelp::RunNetTry(nullptr));
    EXPECT_EQ(1u, CNetTryHelp::RunNetTryJob(new FNetTryRun));
    EXPECT_EQ(0u, CNetTryHelp::RunNetTryJob(nullptr));
    EXPECT_EQ(6u, m_events.Ids().size());
}

TEST_F(NetTryRunTest, HeaderIsTheEightLinesOfTheMachine)
{
    UseTestMachine(m_box.Root(), "");
    struct Case {
        const char* release;
        bool connected;
        const char* version;
        const char* connectedText;
    } cases[] = {
        {"6.1.0-18-amd64", true, "6.1.0.18", "Yes"},
        {"5.10", false, "5.10.0.0", "Not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        Win32SetKernelRelease(c.release);
        EXPECT_EQ(std::string("Time: \t2025-03-04 05:06:07\r\n") + "SystemVersion: \t" + c.version + "\r\n" +
                      "LauncherVersion: \t1.7.3\r\n" + "Network Connected: \t" + c.connectedText + "\r\n" +
                      "GameID: \t19503\r\n" + "ProductName: \tQARTEX\r\n" + "UDID: \t" + kUuid + "\r\n" + "UDID2: \t" +
                      kUdid2 + "\r\n",
                  BuildNetTryHeader(c.connected, "1.7.3", "19503", "QARTEX"));
    }
    // Undoes UseTestMachine so that later tests do not see the test machine.
    ForgetTestMachine();
}

} // namespace
