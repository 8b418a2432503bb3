/*
 * Tests how CNetTryHelp gets its probe targets from the configuration service. A loopback HTTPS
 * server answers under the service's host name through the curl transport settings, and the
 * pass-phrase setting keys the decipher. ExecuteNetTryCfgThread posts the game id, reads the code
 * and data reply, deciphers and parses it, and filters the entries into targets. It stores the
 * cipher and records events, falling back to the stored cipher on a 500 or no answer. Tests call
 * it directly on the test thread and check targets, stored data, requests, logs and event ids.
 */
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "CNetTryHelp.h"
#include "Win32.h"
#include "CProgramSettings.h"
#include "Logger.h"
#include "NetTryTestKit.h"
#include "cloud/CCloudConfiguration.h"
#include "config/CConfigFile.h"
#include "models/JsonRead.h"
#include "http/CurlTransport.h"
#include "https/CTestHttpServer.h"
#include "runtime/CGameCilentRuntime.h"
#include "tcp/CTcpListener.h"
#include "statics/StartupStatics.h"

using testsupport::CTestHttpServer;
using testsupport::TextReply;

namespace {

const char kPath[] = "/support/netcheck/config/safe";
// The host is the service's own name, which SetUp's connect-to mapping sends to the loopback
// server.
const char kUrl[] = "https://" LAUNCHER_SERVICE_HOST_TEXT "/support/netcheck/config/safe";

const char kTwoTargets[] =
    "{\"checkInfo\":{\"switchStatus\":\"1\"},\"configs\":["
    "{\"gameId\":\"19503\",\"gameSwitch\":1,\"host\":\"api.example.test\",\"port\":\"443\",\"protocol\":1},"
    "{\"gameId\":\"19503\",\"host\":\"10.1.2.3\",\"port\":\"7000\",\"protocol\":2}]}";

std::wstring DefaultConf()
{
    wchar_t documents[MAX_PATH] = {};
    // If the folder lookup fails, documents stays zero-filled and the path begins with the
    // separator.
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
    return std::wstring(documents) + L"\\" LAUNCHER_GAME_CODE_TEXT L"\\default.conf";
}

std::string ReadAll(const std::string& path)
{
    // A missing file leaves the stream failed and the iterator range empty, so the result is an
    // empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The configuration service on loopback HTTPS under its own host name, the pass phrase
// setting, and a sandbox for "default.conf".
class NetTryConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_service.Start();
        CurlTransportSettings transport;
        // The test CA is trusted, and connectTo routes the service's host name to the loopback
        // server's port.
        transport.caFile = CTestHttpServer::CaFile();
        transport.connectTo = {m_service.ConnectTo(LAUNCHER_SERVICE_HOST_TEXT)};
        SetCurlTransportSettings(transport);
        CProgramSettings::Instance().Set(kNetTryPassPhraseSetting, kTestPassPhrase);
        // The silent switch is off, so no diagnosis run follows a configuration. Stored data is
        // cleared so that a fallback finds nothing unless a test stores something.
        CGameCilentRuntime::GetInstance()->m_slentSwitch = 0;
        CGameCilentRuntime::GetInstance()->SetNetTryData("");
    }
    void TearDown() override
    {
        // Restores default transport settings so later tests do not reach this server.
        SetCurlTransportSettings(CurlTransportSettings());
        m_service.Stop();
    }

    void Serve(int status, const std::string& body)
    {
        m_service.Script(kPath, {TextReply(status, body, "application/json")});
    }
    // The cipher is inserted raw into the JSON. This only works because base64 text needs no
    // escaping.
    static std::string Reply(const std::string& cipher) { return "{\"code\":0,\"data\":\"" + cipher + "\"}"; }
    std::vector<std::string> Addresses() const
    {
        std::vector<std::string> addresses;
        for (const FNetTryTarget& target : m_help.GetTargets())
            addresses.push_back(target.address + "#" + std::to_string(target.protocol));
        return addresses;
    }

    CSandbox m_box;
    CTestHttpServer m_service{
        CTestHttpServer::Options{true, CTestHttpServer::Certificate::Trusted, {LAUNCHER_SERVICE_HOST_TEXT}}};
    CNetTryEventRecorder m_events;
    // A fresh instance, not the singleton, so targets and the stop flag do not leak between tests.
    CNetTryHelp m_help;
};

TEST_F(NetTryConfigTest, ServedConfigurationBecomesTheTargetsAndIsStoredEnciphered)
{
    const std::string cipher = ServiceCipher(kTwoTargets);
    Serve(200, Reply(cipher));
    testing::internal::CaptureStderr();
    m_help.ExecuteNetTryCfgThread(kUrl, "19503");
    const std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_EQ((std::vector<std::string>{"api.example.test:443#1", "10.1.2.3:7000#2"}), Addresses());
    const auto requests = m_service.Requests(kPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    // The request is a form POST of the game id, without the UDID headers.
    EXPECT_EQ("gameId=19503", requests[0].body);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].Header("Content-Type"));
    EXPECT_EQ("", requests[0].Header("X-UDID"));
    EXPECT_EQ("", requests[0].Header("X-UDID2"));

    // Stored as the service sent it, under the pass-phrase key: never in the clear.
    EXPECT_EQ(cipher, CGameCilentRuntime::GetInstance()->GetNetTryData());
    EXPECT_EQ(cipher, CConfigFile().GetNetTryData());
    const std::string conf = m_box.ReadFile(DefaultConf());
    // default.conf holds the CRLF-terminated cipher line and never the plain "configs" text.
    EXPECT_NE(std::string::npos, conf.find("NetTryData=" + cipher + "\r\n"));
    EXPECT_EQ(std::string::npos, conf.find("configs"));

    EXPECT_EQ((std::vector<std::wstring>{L"probe_network.success.api", L"probe_network.success.parser",
                                         L"probe_network.setup_cfg.end"}),
              m_events.Ids());
    FRecordedEvent end;
    ASSERT_TRUE(m_events.Find(L"probe_network.setup_cfg.end", &end));
    EXPECT_EQ(L"probe_network", end.page);
    // work_count is the number of targets kept, 2 here.
    EXPECT_EQ("{\"work_count\":\"2\"}", end.params);
    // Neither the events nor the log carry the reply, the cipher text or the plain text.
    const std::string log = ReadAll(CLogger::GetInstance().GetLogFilePath()) + logged;
    // The log records only the body's length in bytes. The first 24 cipher characters and the host
    // name serve as markers that must appear nowhere in the events or the log.
    EXPECT_NE(std::string::npos, log.find("获取网络拨测开关后解析body为：" + std::to_string(cipher.size()) + " bytes"));
    for (const FRecordedEvent& event : m_events.Events()) {
        EXPECT_EQ(std::string::npos, event.params.find(cipher.substr(0, 24))) << event.params;
        EXPECT_EQ(std::string::npos, event.params.find("api.example.test")) << event.params;
    }
    EXPECT_EQ(std::string::npos, log.find(cipher.substr(0, 24)));
    EXPECT_EQ(std::string::npos, log.find("api.example.test"));
}

TEST_F(NetTryConfigTest, DeciphersOnlyWellFormedBlocksUnderTheDerivedKey)
{
    const std::string key = NetTryKey(kTestPassPhrase);
    const std::string text15 = "fifteen bytes!!";
    struct Case {
        const char* name;
        std::string base64;
        std::string expected;
    } cases[] = {
        {"good pad of one", ToBase64(EcbEncryptRaw(key, text15 + "\x01")), text15},
        {"a whole block of pad", ToBase64(EcbEncryptRaw(key, std::string(16, 'a') + std::string(16, '\x10'))),
         std::string(16, 'a')},
        {"bad pad", ToBase64(EcbEncryptRaw(key, "thirteen byte\x02\x03\x03")), ""},
        {"last byte 0x00 kept", ToBase64(EcbEncryptRaw(key, text15 + std::string(1, '\0'))),
         text15 + std::string(1, '\0')},
        {"last byte 0x11 kept", ToBase64(EcbEncryptRaw(key, text15 + "\x11")), text15 + "\x11"},
        {"fifteen bytes", ToBase64(std::string(15, 'x')), ""},
        {"seventeen bytes", ToBase64(std::string(17, 'x')), ""},
        {"not base64", "!!!not base64!!!", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, m_help.AesEcbDecrypt(c.base64));
    }
    // Under another pass phrase the blocks decipher to something else.
    EXPECT_NE("{\"configs\":[]}", m_help.AesEcbDecrypt(ServiceCipher("{\"configs\":[]}", "another pass phrase")));
    CProgramSettings::Instance().Set(kNetTryPassPhraseSetting, "");
    // With an empty pass phrase, nothing deciphers.
    EXPECT_EQ("", m_help.AesEcbDecrypt(ServiceCipher("{\"configs\":[]}")));
}

TEST_F(NetTryConfigTest, ReplyTableDecidesBetweenTheReplyAndTheStoredList)
{
    const std::string stored =
        ServiceCipher("{\"configs\":[{\"gameId\":\"19503\",\"host\":\"stored.example.test\",\"protocol\":2}]}");
    const std::string served =
        ServiceCipher("{\"configs\":[{\"gameId\":\"19503\",\"host\":\"served.example.test\",\"protocol\":1}]}");
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::string> targets; // after a run that starts from {"old#3"}
        std::wstring event;               // an event the case must post
        bool storesServed;
    } cases[] = {
        {"200 with code 0", 200, Reply(served), {"served.example.test#1"}, L"probe_network.success.parser", true},
        {"200 not JSON", 200, "<html>", {"old#3"}, L"probe_network.parser_decoded_json.error", false},
        {"code not 0",
         200,
         "{\"code\":1,\"data\":\"" + served + "\"}",
         {"old#3"},
         L"probe_network.error_rescode.notzero",
         false},
        {"code as text",
         200,
         "{\"code\":\"0\",\"data\":\"" + served + "\"}",
         {"old#3"},
         L"probe_network.error_rescode.notzero",
         false},
        {"data an object", 200, "{\"code\":0,\"data\":{}}", {"old#3"}, L"probe_network.error_rescode.notzero", false},
        {"undecipherable data", 200, Reply("QUJD"), {"old#3"}, L"probe_network.decode_base64.error", false},
        // Deciphered, but no configuration: the stored list stays the fallback.
        {"deciphers to a text that is not JSON",
         200,
         Reply(ServiceCipher("not a list")),
         {"old#3"},
         L"probe_network.parser_decoded_json.error",
         false},
        {"500 uses the stored list", 500, "oops", {"stored.example.test#2"}, L"probe_network.readcfg.api", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNetTryEventRecorder events;
        // Each case starts from the same stored cipher and the target list {"old#3"}.
        CGameCilentRuntime::GetInstance()->SetNetTryData(stored);
        m_help.SetTargets({{"old", 3}});
        Serve(c.status, c.body);
        m_help.ExecuteNetTryCfgThread(kUrl, "19503");
        EXPECT_EQ(c.targets, Addresses());
        EXPECT_TRUE(events.Find(c.event, nullptr));
        // Only a good 200 reply replaces the stored cipher. A 500 uses the stored list for targets
        // but leaves the stored data as it was.
        EXPECT_EQ(c.storesServed ? served : stored, CGameCilentRuntime::GetInstance()->GetNetTryData());
    }
}

TEST_F(NetTryConfigTest, NoAnswerAndNothingStoredLeavesTheListEmpty)
{
    // With no server and nothing stored, the request fails and the fallback parse of the empty
    // stored data fails too. This produces exactly these two events.
    m_service.Stop();
    m_help.ExecuteNetTryCfgThread(kUrl, "19503");
    EXPECT_TRUE(m_help.GetTargets().empty());
    EXPECT_EQ((std::vector<std::wstring>{L"probe_network.readcfg.api", L"probe_network.parser_decoded_json.error"}),
              m_events.Ids());
}

TEST_F(NetTryConfigTest, FilterKeepsThisGamesSwitchedOnEntriesWithTheirPorts)
{
    const char* text = "[{\"gameId\":\"19503\",\"gameSwitch\":1,\"host\":\"a\",\"port\":\"443\",\"protocol\":1},"
                       "{\"gameId\":\"14631\",\"host\":\"other-game\",\"port\":\"443\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"gameSwitch\":0,\"host\":\"switched-off\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"host\":\"b\",\"port\":\"0\",\"protocol\":2},"
                       "{\"gameId\":\"19503\",\"host\":\"c\",\"port\":\"\",\"protocol\":3},"
                       "{\"gameId\":\"19503\",\"host\":\"d\",\"port\":\"80x\",\"protocol\":5},"
                       "{\"gameId\":\"19503\",\"host\":\"e\",\"protocol\":6},"
                       "{\"gameId\":19503,\"host\":\"f\",\"port\":\" 8080\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"host\":\"\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"host\":\"g\",\"protocol\":4},"
                       "{\"gameId\":\"19503\",\"host\":\"bad-protocol\",\"protocol\":\"1\"},"
                       "{\"gameId\":\"19503\",\"host\":{\"x\":1},\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"gameSwitch\":\"1\",\"host\":\"bad-switch\",\"protocol\":1},"
                       "{\"gameId\":\"19503\",\"host\":\"h\",\"port\":\"-5\",\"protocol\":1},"
                       "7]";
    Json::Value configs;
    ASSERT_TRUE(jsonread::ParseDocument(text, &configs));
    m_help.SetupNetTryConfig("19503", configs);
    // Ports "0" and "-5" are dropped from the address, while "80x" and " 8080" are kept as text. A
    // numeric gameId is accepted. Dropped entirely are other games, gameSwitch 0 or the text "1",
    // an empty, missing or non-text host, a protocol given as text, and the non-object 7.
    EXPECT_EQ((std::vector<std::string>{"a:443#1", "b#2", "c#3", "d:80x#5", "e#6", "f: 8080#1", "g#4", "h#1"}),
              Addresses());

    // A configs value that is not an array clears the list.
    m_help.SetupNetTryConfig("19503", Json::Value("not an array"));
    EXPECT_TRUE(m_help.GetTargets().empty());
}

TEST_F(NetTryConfigTest, ParserReadsConfigsAndTheSwitch)
{
    struct Case {
        const char* text;
        bool parsed;
        bool switchOn;
        bool configsArray;
    } cases[] = {
        {"{\"checkInfo\":{\"switchStatus\":\"1\"},\"configs\":[]}", true, true, true},
        {"{\"checkInfo\":{\"switchStatus\":1},\"configs\":[]}", true, true, true},
        {"{\"checkInfo\":{\"switchStatus\":\"0\"}}", true, false, false},
        {"{\"configs\":[]}", true, false, true},
        {"[1,2]", true, false, false},
        {"", false, false, false},
        {"{\"configs\":", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Json::Value configs;
        // switchOn starts as the opposite of the expected value, so the check fails unless the
        // parser writes it.
        bool switchOn = !c.switchOn;
        EXPECT_EQ(c.parsed, m_help.ParserNettryData(c.text, configs, switchOn));
        // On a parse failure, the outputs are not checked.
        if (!c.parsed) continue;
        EXPECT_EQ(c.switchOn, switchOn);
        EXPECT_EQ(c.configsArray, configs.isArray());
    }
}

TEST_F(NetTryConfigTest, SilentSwitchRunsTheDiagnosisOnTheSameThread)
{
    const std::string plain = "{\"configs\":[{\"gameId\":\"19503\",\"host\":\"127.0.0.1\",\"port\":\"" +
                              std::to_string(m_service.Port()) + "\",\"protocol\":2}]}";
    for (int silent : {0, 1}) {
        SCOPED_TRACE(silent);
        CNetTryEventRecorder events;
        CGameCilentRuntime::GetInstance()->m_slentSwitch = silent;
        Serve(200, Reply(ServiceCipher(plain)));
        m_help.ExecuteNetTryCfgThread(kUrl, "19503");
        EXPECT_EQ(1u, m_help.GetTargets().size());
        std::vector<std::wstring> expected{L"probe_network.success.api", L"probe_network.success.parser",
                                           L"probe_network.setup_cfg.end"};
        if (silent)
            expected.insert(expected.end(), {L"probe_network.silent_nettry.begin", L"probe_network.net_try.start",
                                             L"tcp", L"probe_network.net_try.done"});
        EXPECT_EQ(expected, events.Ids());
    }
}

// The cloud configuration's answer can come after the close; the close's flag, seen
// before the request or during it, ends the thread's work there: no request, no fall
// back to the stored list, no events.
TEST_F(NetTryConfigTest, AfterTheCloseNothingIsRequested)
{
    Serve(200, Reply(ServiceCipher(kTwoTargets)));
    // With the flag already set, the call returns before any request, fallback or event.
    m_help.m_stop = true;
    m_help.ExecuteNetTryCfgThread(kUrl, "19503");
    EXPECT_TRUE(m_service.Requests(kPath).empty());
    EXPECT_TRUE(m_help.GetTargets().empty());
    EXPECT_TRUE(m_events.Ids().empty());
}

TEST_F(NetTryConfigTest, CloseDuringTheRequestEndsItWithoutFallingBack)
{
    testsupport::CTcpListener stalled(true);
    stalled.Start();
    const std::string url = stalled.Url("https", kPath);
    testing::internal::CaptureStderr();
    // The request runs on its own thread because it blocks on the stalled listener until the flag
    // is seen.
    std::thread request([this, url] { m_help.ExecuteNetTryCfgThread(url, "19503"); });
    const bool accepted = stalled.WaitForAccepted(1, 10000);
    // The flag alone: a request that began after the close's stop of every running
    // transfer is ended by it.
    m_help.m_stop = true;
    request.join();
    const std::string logged = testing::internal::GetCapturedStderr();
    // Checked only after join, so the thread is joined even when this assertion fails. A joinable
    // std::thread being destroyed would terminate the program.
    ASSERT_TRUE(accepted) << "the request never connected";
    EXPECT_NE(std::string::npos, logged.find("transfer of " + url + " stopped by its owner or the launcher's close"))
        << logged;
    EXPECT_TRUE(m_events.Ids().empty());
    EXPECT_TRUE(m_help.GetTargets().empty());
}

TEST_F(NetTryConfigTest, CloudCallbackStartsTheRequestThroughTheInstalledStarter)
{
    InstallNetTryConfigStarter();
    int window = 0;
    CCloudConfiguration::GetInstance()->SetCallback(&window);
    Serve(200, Reply(ServiceCipher(kTwoTargets)));
    // The callback hands the work to the installed starter. It uses the singleton rather than
    // m_help, so the targets are read there.
    CCloudConfiguration::GetInstance()->RunCallback();
    ASSERT_TRUE(m_events.WaitFor(L"probe_network.setup_cfg.end", 20000));
    // Removes the starter so that later callbacks start no requests.
    SetNetTryConfigStarter(nullptr);
    EXPECT_EQ(2u, CNetTryHelp::GetInstance()->GetTargets().size());
    const auto requests = m_service.Requests(kPath);
    ASSERT_EQ(1u, requests.size());
    // The request's game id comes from the build's game id, not from the test.
    EXPECT_EQ("gameId=" LAUNCHER_GAME_ID_TEXT, requests[0].body);
    // The detached thread has only the silent-switch check left.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

} // namespace
