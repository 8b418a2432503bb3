/*
 * Runs the real GetVCCloudConf path against a loopback configuration service and event collector.
 * It uses the real runtime singleton, registry, program settings and default.conf inside a
 * sandbox. Each test seeds default.conf and the registry device id and scripts one answer.
 * RunRequest then starts the request and waits until the net-try starter hook is called, which
 * marks the end of the request. The checks read the captured query, the runtime's fields,
 * default.conf through CConfigFile, and the collector's posts.
 */
#include "CProgramSettings.h"
#include "StringUtil.h"
#include "cloud/CCloudConfiguration.h"
#include "collector/CEventCollector.h"
#include "config/CConfigFile.h"
#include "events/CCountData.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"
#include "identity/DeviceIdentity.h"
#include "registry/CRegistry.h"
#include "runtime/CGameCilentRuntime.h"
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using testsupport::CEventCollector;
using testsupport::CTestHttpServer;
using testsupport::TextReply;

namespace {

const char kConfPath[] = "/sdk-hot-deploy/featureFlag/client/config";
// SetUp writes this value to the registry as UDID2, and the query must carry it unchanged as
// deviceId. Being hex, it needs no percent-encoding.
const char kConfUdid2[] = "FEDCBA9876543210FEDCBA9876543210";

// The launcher's own request on its real runtime settings, "default.conf", registry and
// event reporter, against the configuration service and the event collector on loopback.
class GetVCCloudConfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reporters publish their trace id under one machine-wide name; share the lock
        // that the event reporter's tests take.
        m_blockLock = open("/tmp/launcher-test-traceid-block.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(m_blockLock, 0);
        // A shared flock lets holders of shared locks run side by side, while a holder of an
        // exclusive lock on the same file waits. The lock lasts until TearDown closes the
        // descriptor.
        ASSERT_EQ(0, flock(m_blockLock, LOCK_SH));
        m_service.Start();
        m_collector.Start();
        CurlTransportSettings transport;
        transport.caFile = CTestHttpServer::CaFile();
        // Both the service host and the collector are routed to loopback, and the test CA is
        // trusted for both connections.
        transport.connectTo = {m_service.ConnectTo(LAUNCHER_SERVICE_HOST_TEXT), m_collector.ConnectTo()};
        SetCurlTransportSettings(transport);
        // This sets the base address that failure events are posted under.
        CProgramSettings::Instance().Set("event_log_base", "https://log.vexaorvane.com/log");
        // A known UDID2 lets the deviceId in the query be compared exactly.
        CRegistry().WriteString(L"SOFTWARE\\VEXAORVANE", L"UDID2", Utf8ToWString(kConfUdid2));
        // What the last run left: a setting of the user's and the old game-log values.
        m_box.WriteFile(DefaultConf(), "[SETTING]\r\nspeed_limit=512\r\n[GAME_LOG]\r\nswitch=0\r\npath=OldLogs\r\n");
        // The recorder takes the place of the real net-try start. It stores the address and game
        // id under the lock and wakes RunRequest, so its first call marks the end of the request.
        SetNetTryConfigStarter([this](std::string address, std::string gameId) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_started.push_back(address + " " + gameId);
            m_changed.notify_all();
        });
        CCloudConfiguration::GetInstance()->SetCallback(this);
    }

    void TearDown() override
    {
        // The test waits up to 20 s for the reporter's threads while the loopback routing still
        // holds, and only then restores the default transport.
        EXPECT_TRUE(CCountData::GetInstance()->WaitForThreads(20000));
        // Clearing the hook stops the starter from calling into a fixture that is about to be
        // destroyed.
        SetNetTryConfigStarter(nullptr);
        SetCurlTransportSettings(CurlTransportSettings());
        if (m_blockLock >= 0) close(m_blockLock);
    }

    static std::wstring DefaultConf()
    {
        wchar_t documents[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
        return std::wstring(documents) + L"\\" LAUNCHER_GAME_CODE_TEXT L"\\default.conf";
    }

    // Runs one request as the main window does and waits for its callback.
    void RunRequest()
    {
        // Creating the singleton here makes it exist before the request starts.
        CGameCilentRuntime::GetInstance(); // loaded before the request, as at start-up
        CCloudConfiguration::GetInstance()->GetVCCloudConf(19503);
        std::unique_lock<std::mutex> lock(m_lock);
        // This waits up to 30 s for the starter hook. An ASSERT inside this helper returns only
        // from the helper, not from the calling test.
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_started.empty(); }));
    }

    std::vector<std::string> Started()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The copy is taken under the same lock the starter holds while it appends.
        return m_started;
    }

    CSandbox m_box;
    CTestHttpServer m_service{
        CTestHttpServer::Options{true, CTestHttpServer::Certificate::Trusted, {LAUNCHER_SERVICE_HOST_TEXT}}};
    CEventCollector m_collector;
    int m_blockLock = -1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_started;
};

} // namespace

TEST_F(GetVCCloudConfTest, StoresTheSwitchesInTheRuntimeAndInDefaultConf)
{
    m_service.Script(kConfPath,
                     {TextReply(200,
                                "{\"code\":0,\"data\":{\"dataMap\":{\"game_log_switch\":\"1\",\"game_log_path\":"
                                "\"Logs\",\"silent_nettry_switch_19503\":\"1\",\"vc_redist_19503\":\"{\\\"switch\\\""
                                ":1,\\\"version1\\\":14,\\\"version2\\\":42,\\\"version3\\\":34433,"
                                "\\\"download_url\\\":\\\"https://dl.test/vc_redist.x64.exe\\\"}\"}}}",
                                "application/json")});
    RunRequest();

    const auto requests = m_service.Requests(kConfPath);
    ASSERT_EQ(1u, requests.size());
    const std::string& target = requests[0].target;
    const size_t at = target.find("&requestId=");
    ASSERT_NE(std::string::npos, at) << target;
    // The offset 11 is the length of "&requestId=". The id is generated, so it is checked only for
    // being 32 upper-case hex characters and then reused in the expected target.
    const std::string requestId = target.substr(at + 11, 32);
    EXPECT_EQ(std::string::npos, requestId.find_first_not_of("0123456789ABCDEF")) << requestId;
    // The expected osVersion is everything before the first '.' of this machine's version string.
    const std::wstring major = GetOsVersion().substr(0, GetOsVersion().find(L'.'));
    EXPECT_EQ(std::string(kConfPath) + "?channelId=2007&deviceBrand=pc&deviceId=" + kConfUdid2 +
                  "&deviceModel=pc&gameId=19503&os=pc&osVersion=" + WStringToUtf8(major) +
                  "&productId=12&requestId=" + requestId + "&sdkVersion=1.7.3",
              target);

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    EXPECT_EQ(1, runtime->m_slentSwitch.load());
    EXPECT_EQ(1, runtime->m_gameLogSwitch.load());
    // GetSharedText holds the game-log folder the runtime accepted.
    EXPECT_EQ("Logs", runtime->GetSharedText());
    EXPECT_EQ(42, runtime->m_vcRedistVersion2);
    // version4 is missing from the answer, so it reads as 0, and the file stores it as "0" as
    // well.
    EXPECT_EQ(0, runtime->m_vcRedistVersion4);
    EXPECT_EQ(L"https://dl.test/vc_redist.x64.exe", runtime->m_vcRedistDownloadUrl);

    bool loaded = false;
    CConfigFile stored(DefaultConf(), loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ("1", stored.GetSlentSwitch());
    EXPECT_EQ("1", stored.GetGameLogSwitch());
    EXPECT_EQ("Logs", stored.GetGameLogPath());
    EXPECT_EQ("1", stored.GetVcRedistSwitch());
    EXPECT_EQ("14", stored.GetVcRedistVersion1());
    EXPECT_EQ("42", stored.GetVcRedistVersion2());
    EXPECT_EQ("34433", stored.GetVcRedistVersion3());
    EXPECT_EQ("0", stored.GetVcRedistVersion4());
    EXPECT_EQ("https://dl.test/vc_redist.x64.exe", stored.GetVcRedistDownloadUrl());
    // The save merges the new values into the existing file, so the seeded speed_limit survives.
    EXPECT_EQ("512", stored.GetSpeedLimit()) << "the user's own settings stay";

    // The starter gets the service's safe netcheck address and the game id that was passed to
    // GetVCCloudConf.
    EXPECT_EQ(std::vector<std::string>{"https://" LAUNCHER_SERVICE_HOST_TEXT "/support/netcheck/config/safe 19503"},
              Started());
    // A successful request posts no failure event.
    EXPECT_TRUE(m_collector.Posts().empty());
}

TEST_F(GetVCCloudConfTest, AFolderOutsideTheGameFolderIsNeitherKeptNorSaved)
{
    m_service.Script(kConfPath, {TextReply(200, "{\"data\":{\"dataMap\":{\"game_log_switch\":\"1\","
                                                "\"game_log_path\":\"..\\\\..\\\\Windows\"}}}")});
    RunRequest();
    // The ".." path is refused, so the runtime holds no folder.
    EXPECT_EQ("", CGameCilentRuntime::GetInstance()->GetSharedText());
    bool loaded = false;
    CConfigFile stored(DefaultConf(), loaded);
    EXPECT_EQ("OldLogs", stored.GetGameLogPath());
    // The answer's switch is not saved either, so both old game-log values stay in the file.
    EXPECT_EQ("0", stored.GetGameLogSwitch());
}

// Line ends in a value of the answer must not reach "default.conf" as lines of their own.
TEST_F(GetVCCloudConfTest, LineEndsInTheAnswerNeverBecomeLinesOfDefaultConf)
{
    // The seed has a GAME section and an old SlentSwitch, so an injected key or header would show
    // in the saved file.
    m_box.WriteFile(DefaultConf(), "[GAME]\r\ngameversion=1.2.3\r\n[GAME_LOG]\r\nswitch=0\r\npath=OldLogs\r\n"
                                   "[NET_TRY]\r\nSlentSwitch=0\r\n");
    // game_log_path carries CR LF plus a [GAME] header with a gamesavepath line, and the silent
    // switch carries CR LF plus a [FEATURE_DOWN] section.
    m_service.Script(kConfPath, {TextReply(200, "{\"data\":{\"dataMap\":{\"game_log_switch\":\"1\","
                                                "\"game_log_path\":\"logs\\r\\n[GAME]\\r\\ngamesavepath=\\\\\\\\host"
                                                "\\\\share\\\\\","
                                                "\"silent_nettry_switch_19503\":\"1\\r\\n[FEATURE_DOWN]\\r\\n"
                                                "enable_auto_down=1\"}}}")});
    RunRequest();
    // The path with line ends is not taken as the folder.
    EXPECT_EQ("", CGameCilentRuntime::GetInstance()->GetSharedText());
    // The silent switch keeps only the leading integer of its string, which is 1.
    EXPECT_EQ(1, CGameCilentRuntime::GetInstance()->m_slentSwitch.load());

    const std::string text = m_box.ReadFile(DefaultConf());
    // Neither injected name appears anywhere in the raw text.
    EXPECT_EQ(std::string::npos, text.find("gamesavepath")) << text;
    EXPECT_EQ(std::string::npos, text.find("FEATURE_DOWN")) << text;
    bool loaded = false;
    CConfigFile stored(DefaultConf(), loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ("1.2.3", stored.GetString("GAME", "gameversion"));
    EXPECT_EQ("", stored.GetString("GAME", "gamesavepath"));
    // The refused path leaves OldLogs in place, while the silent switch is saved as a plain "1".
    EXPECT_EQ("OldLogs", stored.GetGameLogPath());
    EXPECT_EQ("1", stored.GetSlentSwitch());
    EXPECT_EQ("", stored.GetEnableAutoDown());
}

TEST_F(GetVCCloudConfTest, UnreachableServicePostsOneFailureEventAndStillCallsBack)
{
    // With the service stopped, the request cannot connect.
    m_service.Stop();
    RunRequest();
    // The post goes out on a reporter thread, so the test waits for it and then for the threads to
    // end before counting posts.
    ASSERT_TRUE(m_collector.WaitForPosts(1, 20000));
    EXPECT_TRUE(CCountData::GetInstance()->WaitForThreads(20000));
    const auto posts = m_collector.Posts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_NE(std::string::npos,
              posts[0].request.body.find("\"event_id\":\"launcher_mainInterface.req_cloud_config_failed.api\""));
    EXPECT_NE(std::string::npos, posts[0].request.body.find("\"page_name\":\"launcher_mainInterface\""));
    // The starter is still called exactly once after a failed request.
    EXPECT_EQ(1u, Started().size());
    // This run has no game-log folder; the file keeps the last run's.
    EXPECT_EQ("", CGameCilentRuntime::GetInstance()->GetSharedText());
    bool loaded = false;
    CConfigFile stored(DefaultConf(), loaded);
    EXPECT_EQ("OldLogs", stored.GetGameLogPath());
}
