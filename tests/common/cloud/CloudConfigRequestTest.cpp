/*
 * Drives RunCloudConfigRequest against a scripted loopback HTTPS server and compares the calls it
 * makes on a recording ICloudConfigTarget with an expected sequence. Before each test the fixture
 * routes the service host to that server, and after each test it restores the default transport.
 * Run performs one request and checks that the completion callback fires exactly once. The tests
 * cover the exact query string, replies that change nothing, an unreachable service, values of odd
 * types and a refused log folder.
 */
#include "cloud/CloudConfigRequest.h"
#include "cloud/CloudQuery.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using testsupport::CTestHttpServer;
using testsupport::TextReply;

namespace {

const char kPath[] = "/sdk-hot-deploy/featureFlag/client/config";

// Records what the request changes, one line per call.
class CRecordingTarget : public ICloudConfigTarget {
public:
    // The fixed values make the query predictable. The device id holds '+' and '/' so the test
    // sees them percent-encoded, and the dotted OS version shrinks to its first piece, "10".
    std::string NewRequestId() override { return "00112233445566778899AABBCCDDEEFF"; }
    std::string DeviceId() override { return "udid2+/x"; }
    std::wstring OsVersion() override { return L"10.0.19045.1"; }
    // Refuses what the runtime refuses: a way out of the game folder.
    bool SetGameLogFolder(const std::string& folder) override
    {
        // Every attempt is recorded, whether it is refused or not, so a test can tell a refused
        // folder from one that was never offered.
        calls.push_back("folder=" + folder);
        // Any ".." in the path refuses it, and a false return is what keeps the later "save" call
        // away, as the refused-folder test expects.
        return folder.find("..") == std::string::npos;
    }
    void SetGameLogSwitch(int value) override { calls.push_back("switch=" + std::to_string(value)); }
    void SaveCloudConfig() override { calls.push_back("save"); }
    void StoreSilentSwitch(int value) override { calls.push_back("silent=" + std::to_string(value)); }
    void StoreVcRedist(const CVcRedistValues& v) override
    {
        calls.push_back("vc=" + std::to_string(v.switchValue) + "," + std::to_string(v.version1) + "," +
                        std::to_string(v.version2) + "," + std::to_string(v.version3) + "," +
                        std::to_string(v.version4) + "," + v.downloadUrl);
    }
    void PostRequestFailed() override { calls.push_back("failed-event"); }
    std::vector<std::string> calls;
};

class CloudConfigRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.Start();
        CurlTransportSettings settings;
        settings.caFile = CTestHttpServer::CaFile();
        // connectTo sends connections for the service host name to the loopback server, and caFile
        // lets the transport trust that server's certificate.
        settings.connectTo = {m_server.ConnectTo(LAUNCHER_SERVICE_HOST_TEXT)};
        SetCurlTransportSettings(settings);
    }
    // Putting the default settings back keeps the loopback routing from leaking into later tests.
    void TearDown() override { SetCurlTransportSettings(CurlTransportSettings()); }

    std::vector<std::string> Run()
    {
        CRecordingTarget target;
        int callbacks = 0;
        RunCloudConfigRequest(target, CloudConfigAddress(), [&] { ++callbacks; });
        // There is exactly one callback per request, whether the reply was good, bad or absent.
        // Every test goes through Run, so every test checks this.
        EXPECT_EQ(1, callbacks);
        return target.calls;
    }

    CTestHttpServer m_server{
        CTestHttpServer::Options{true, CTestHttpServer::Certificate::Trusted, {LAUNCHER_SERVICE_HOST_TEXT}}};
};

} // namespace

TEST_F(CloudConfigRequestTest, SendsTheExactQueryAndStoresEveryValue)
{
    m_server.Script(kPath,
                    {TextReply(200,
                               "{\"code\":0,\"data\":{\"dataMap\":{\"game_log_switch\":\"1\",\"game_log_path\":"
                               "\"Logs\",\"silent_nettry_switch_19503\":\"1\",\"vc_redist_19503\":\"{\\\"switch\\\""
                               ":1,\\\"version1\\\":14,\\\"version2\\\":40,\\\"version3\\\":33810,\\\"version4\\\":0,"
                               "\\\"download_url\\\":\\\"https://dl.test/vc.exe\\\"}\",\"other\":\"x\"}}}",
                               "application/json")});
    // First the folder is cleared with an empty string. Next the game-log switch and folder are
    // applied and saved. The silent switch and the redistributable values come after the save, and
    // the unknown "other" key causes no call.
    EXPECT_EQ((std::vector<std::string>{"folder=", "switch=1", "folder=Logs", "save", "silent=1",
                                        "vc=1,14,40,33810,0,https://dl.test/vc.exe"}),
              Run());
    const auto requests = m_server.Requests(kPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].method);
    // The keys come in byte order with fixed values. deviceId "udid2+/x" becomes udid2%2B%2Fx, and
    // osVersion "10.0.19045.1" becomes "10".
    EXPECT_EQ(std::string(kPath) +
                  "?channelId=2007&deviceBrand=pc&deviceId=udid2%2B%2Fx&deviceModel=pc&gameId=19503&os=pc&osVersion=10"
                  "&productId=12&requestId=00112233445566778899AABBCCDDEEFF&sdkVersion=1.7.3",
              requests[0].target);
}

TEST_F(CloudConfigRequestTest, ErrorPagesAndBadAnswersChangeNothingButTheFolder)
{
    // None of these replies is a usable answer: an error page, a 500, truncated JSON and a
    // top-level array. Each leaves only the initial folder clear, and since a reply did arrive,
    // none posts the failure event.
    for (const auto& reply : {TextReply(404, "<html>Not Found</html>", "text/html"), TextReply(500, "{}"),
                              TextReply(200, "{\"data\":{\"dataMap\":"), TextReply(200, "[]")}) {
        m_server.Script(kPath, {reply});
        EXPECT_EQ(std::vector<std::string>{"folder="}, Run()) << reply.status << " " << reply.body;
    }
}

TEST_F(CloudConfigRequestTest, UnreachableServiceGivesOneFailureEvent)
{
    // Stopping the server makes the connection fail, which adds one "failed-event" after the
    // folder clear.
    m_server.Stop();
    EXPECT_EQ((std::vector<std::string>{"folder=", "failed-event"}), Run());
}

TEST_F(CloudConfigRequestTest, OddValuesAreLeftAlone)
{
    m_server.Script(kPath, {TextReply(200, "{\"data\":{\"dataMap\":{\"game_log_switch\":\"x\",\"game_log_path\":\"0\","
                                           "\"silent_nettry_switch_19503\":\"on\",\"vc_redist_19503\":7}}}")});
    // The non-numeric switch string still sets the switch to 0, and the path "0" leaves the folder
    // alone. The "on" silent switch and the non-string vc_redist are skipped, and with no folder
    // set no save follows.
    EXPECT_EQ((std::vector<std::string>{"folder=", "switch=0"}), Run());
    m_server.Script(kPath, {TextReply(200, "{\"data\":{\"dataMap\":{\"game_log_switch\":1,\"game_log_path\":\"\","
                                           "\"silent_nettry_switch_19503\":\" -2x\"}}}")});
    // A switch given as a JSON number is ignored, and an empty path changes nothing. The silent
    // switch takes the leading integer of " -2x", which is -2.
    EXPECT_EQ((std::vector<std::string>{"folder=", "silent=-2"}), Run());
}

TEST_F(CloudConfigRequestTest, RefusedGameLogFolderIsNotSaved)
{
    m_server.Script(kPath, {TextReply(200, "{\"data\":{\"dataMap\":{\"game_log_path\":\"..\\\\up\"}}}")});
    EXPECT_EQ((std::vector<std::string>{"folder=", "folder=..\\up"}), Run());
}
