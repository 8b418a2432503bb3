/*
 * Tests CCountData, the event reporter, on a machine whose identity is fixed through firmware
 * files, one network adapter, a CPUID answer, a kernel release and registry values, with a fixed
 * clock and a loopback CEventCollector reached under the log host's name. Each test starts
 * reporters with Start, which waits for the retry thread so that queued rows are already sent or
 * left in place. It then posts records and compares the collector's posts with the FailedLog rows
 * of the unsent-record SQLite database. The cases cover exact record text and udid, queuing of
 * refused posts, the second base, the retry thread's order and pacing, trace id sharing and
 * publishing, a lost database, and a thread outliving its reporter.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinAdapters.h>
#include <WinIntrin.h>
#include <WinMachine.h>
#include <WinRegistry.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <thread>
#include "CProgramSettings.h"
#include "DigestUtil.h"
#include "FixedClock.h"
#include "Sandbox.h"
#include "StringUtil.h"
#include "collector/CEventCollector.h"
#include "events/CCountData.h"
#include "events/CFailedLogQueue.h"
#include "http/CurlTransport.h"
#include "registry/CRegistry.h"

namespace {

using testsupport::CEventCollector;

// Joined to the documents folder to give the path of the unsent-record database.
const std::wstring kLogDb = L"\\QARTEX\\LOG\\log.db";
const char kUdid2[] = "0123456789ABCDEF0123456789ABCDEF";
// Posts to this base are not accepted in these tests, so records sent there end up in the queue.
const char kUnreachableBase[] = "https://127.0.0.1:1/log";

// A reporter on a machine whose identity the test fixes, posting to a loopback collector
// that the log host's name reaches.
class CCountDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every reporter publishes its trace id under one name in the namespace of the
        // user's runtime folder. The case that reads the block takes a runtime folder of
        // its own (for this case only), so reporters of other test programs stay out;
        // against reporters of this program it holds this lock alone, the others share it.
        if (ReadsTraceBlock() && !std::getenv("LAUNCHER_RUNTIME_DIR")) {
            std::string folder = m_sandbox.Root() + "/run";
            std::filesystem::create_directories(folder);
            setenv("LAUNCHER_RUNTIME_DIR", folder.c_str(), 1);
            // Forgets the runtime folder already found, so the variable set above takes effect.
            Win32ForgetRuntimeFolder();
            // Tells TearDown to remove the variable again; a variable given from outside is left
            // alone.
            m_ownRuntimeFolder = true;
        }
        m_blockLock = open("/tmp/launcher-test-traceid-block.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(m_blockLock, 0);
        // Exclusive for the trace-block reader and shared otherwise, so that reader never runs
        // beside another test holding this lock.
        ASSERT_EQ(0, flock(m_blockLock, ReadsTraceBlock() ? LOCK_EX : LOCK_SH));
        m_collector.Start();
        // Saved so that TearDown restores whatever transport the program had before.
        m_savedTransport = GetCurlTransportSettings();
        CurlTransportSettings transport;
        transport.caFile = CEventCollector::CaFile();
        transport.connectTo.push_back(m_collector.ConnectTo());
        SetCurlTransportSettings(transport);
        // Fixed at 2024-03-09 09:04:05 and 7 ms, the time shown by the golden record's log_time
        // and ts.
        m_clock = CFixedClock::Install(2024, 3, 9, 9, 4, 5, 7);

        // The board serial and product uuid feed the udid and the base_board_serial and
        // system_uuid fields; the uuid comes out uppercased.
        std::string dmi = m_sandbox.Root() + "/dmi";
        std::filesystem::create_directories(dmi);
        std::ofstream(dmi + "/board_serial") << "BSN-1\n";
        std::ofstream(dmi + "/product_uuid") << "4c4c4544-0042-3510-8052-b4c04f4e3232\n";
        Win32SetFirmwareFiles(dmi, m_sandbox.Root() + "/no-machine-id");
        Win32SetAdapterSource([] {
            Win32AdapterFact eth;
            eth.name = "eth0";
            eth.address = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
            return std::vector<Win32AdapterFact>{eth};
        });
        // The cpu_serial field is edx then eax in hex, giving BFEBFBFF000906EA.
        Win32SetCpuidSource([](int info[4], int, int) {
            info[0] = 0x000906EA;
            info[1] = info[2] = 0;
            info[3] = static_cast<int>(0xBFEBFBFFu);
        });
        // Appears in the record as pf_ver 6.1.0.18.
        Win32SetKernelRelease("6.1.0-18-amd64");
        CRegistry registry;
        // downloader_key becomes bd_id, and UDID2 becomes udid2 in every record.
        registry.WriteString(L"SOFTWARE\\QARTEX", L"downloader_key", L"dk-42");
        registry.WriteString(L"SOFTWARE\\VEXAORVANE", L"UDID2", Utf8ToWString(kUdid2));
        CProgramSettings::Instance().Set("event_log_base", "https://log.vexaorvane.com/log");
    }

    void TearDown() override
    {
        // Waits for every reporter's threads before destroying them, so no thread is still running
        // when the hooks below are reset.
        for (auto& reporter : m_reporters) EXPECT_TRUE(reporter->WaitForThreads(20000));
        m_reporters.clear();
        CProgramSettings::Instance().Set("event_log_base", "https://log.vexaorvane.com/log");
        SetCurlTransportSettings(m_savedTransport);
        Win32SetClock(nullptr);
        Win32SetFirmwareFiles("", "");
        Win32SetAdapterSource(nullptr);
        Win32SetCpuidSource(nullptr);
        Win32SetKernelRelease("");
        if (m_blockLock >= 0) close(m_blockLock);
        if (m_ownRuntimeFolder) {
            unsetenv("LAUNCHER_RUNTIME_DIR");
            Win32ForgetRuntimeFolder();
        }
    }

    // Overridden by CCountDataTraceBlockTest to take its own runtime folder and the exclusive
    // lock.
    virtual bool ReadsTraceBlock() const { return false; }

    // A reporter of a new run whose retry thread has already finished.
    CCountData& Start()
    {
        // Reporters stay owned by m_reporters until TearDown or a test clears them, so the
        // returned reference stays valid while the vector grows.
        m_reporters.emplace_back(new CCountData);
        m_reporters.back()->Init();
        EXPECT_TRUE(m_reporters.back()->WaitForThreads(20000));
        return *m_reporters.back();
    }

    std::wstring DbPath() const
    {
        wchar_t documents[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
        return std::wstring(documents) + kLogDb;
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(m_sandbox.LinuxPath(DbPath()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select logvalue from FailedLog order by rowid", -1, &statement, nullptr);
        // A failed prepare leaves statement null, so the loop is skipped and no rows are returned.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    void Queue(const std::vector<std::string>& rows)
    {
        // Makes the database's folder before the queue opens the database in it.
        m_sandbox.MakeDir(DbPath().substr(0, DbPath().rfind(L'\\')));
        CFailedLogQueue queue;
        ASSERT_TRUE(queue.Open(DbPath()));
        for (const auto& row : rows) ASSERT_TRUE(queue.Insert(row));
    }

    static std::string Member(const std::string& body, const std::string& name)
    {
        std::string key = "\"" + name + "\":\"";
        size_t at = body.find(key);
        if (at == std::string::npos) return "";
        at += key.size();
        return body.substr(at, body.find('"', at) - at);
    }

    CSandbox m_sandbox;
    CEventCollector m_collector;
    CurlTransportSettings m_savedTransport;
    std::shared_ptr<CFixedClock> m_clock;
    std::vector<std::unique_ptr<CCountData>> m_reporters;
    int m_blockLock = -1;
    bool m_ownRuntimeFolder = false;
};

class CCountDataTraceBlockTest : public CCountDataTest {
protected:
    bool ReadsTraceBlock() const override { return true; }
};

TEST_F(CCountDataTest, PostedRecordHasTheDocumentedTextAndASignatureTheCollectorAccepts)
{
    CCountData& reporter = Start();
    ASSERT_TRUE(reporter.PostLogData_New(false, L"launcher_mainInterface.game_start.click", L"launcher_mainInterface",
                                         "{\"result\":\"ok\"}"));
    auto posts = m_collector.Posts();
    ASSERT_EQ(1u, posts.size());
    const auto& post = posts[0];
    EXPECT_TRUE(post.signatureValid);
    EXPECT_TRUE(post.headersValid) << post.headerProblem;
    EXPECT_EQ("/log/collector/api/report", post.request.path);
    EXPECT_EQ("POST", post.request.method);

    std::string udid;
    // The expected udid is the MD5 of the board serial, cpu serial, MAC address and uppercased
    // product uuid joined together.
    Md5Hex("BSN-1BFEBFBFF000906EA001A2B3C4D5E4C4C4544-0042-3510-8052-B4C04F4E3232", udid);
    EXPECT_EQ(udid, reporter.GetUdid());
    std::string logId = Member(post.request.body, "log_id"), traceId = Member(post.request.body, "trace_id");
    // log_id is 32 characters, while trace_id is the reporter's own.
    EXPECT_EQ(32u, logId.size());
    EXPECT_EQ(reporter.GetTraceId(), traceId);
    // Members in alphabetical order, extensions as an escaped string, log_time with milliseconds
    // padded by spaces to three characters, and ts in milliseconds.
    const std::string golden =
        "{\"logs\":[{\"kvs\":{\"ad_info\":\"\",\"base_board_serial\":\"BSN-1\",\"bd_id\":\"dk-42\","
        "\"cpu_serial\":\"BFEBFBFF000906EA\",\"event_id\":\"launcher_mainInterface.game_start.click\","
        "\"extensions\":\"{\\\"result\\\":\\\"ok\\\"}\",\"game_id\":\"19503\",\"launcher_version\":\"1.7.3.0\","
        "\"log_time\":\"2024-03-09 09:04:05.  7\",\"log_type\":\"PRODUCT\",\"mac_id\":\"001A2B3C4D5E\","
        "\"media_click_id\":\"\",\"page_name\":\"launcher_mainInterface\",\"pf_ver\":\"6.1.0.18\","
        "\"project_name\":\"Quillon\",\"system_uuid\":\"4C4C4544-0042-3510-8052-B4C04F4E3232\","
        "\"udid\":\"" +
        udid + "\",\"udid2\":\"" + kUdid2 +
        "\",\"uid\":\"\"},"
        "\"level\":2,\"log_id\":\"" +
        logId + "\",\"trace_id\":\"" + traceId + "\",\"ts\":1709975045007}]}";
    EXPECT_EQ(golden, post.request.body);
    // An accepted post leaves nothing in the queue.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(CCountDataTest, RecordsThatAreNotAcceptedStayInTheQueue)
{
    CCountData& reporter = Start();
    // The three posts are answered 204, 500 and not at all; a second reporter then posts to an
    // unreachable base.
    m_collector.Script({204, 500, CEventCollector::kSilence});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(reporter.PostLogData_New(false, L"page.element.api", L"page", "{\"n\":" + std::to_string(i) + "}"));
    CProgramSettings::Instance().Set("event_log_base", kUnreachableBase);
    CCountData& offline = Start();
    EXPECT_TRUE(offline.PostLogData_New(false, L"page.offline.api", L"page", ""));

    auto posts = m_collector.Posts();
    ASSERT_EQ(3u, posts.size());
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(4u, rows.size());
    // All three are queued with the exact body posted, the one answered 204 included, and the
    // offline record comes fourth.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(posts[i].request.body, rows[i]) << "answer " << posts[i].answer;
    EXPECT_EQ("page.offline.api", Member(rows[3], "event_id"));
}

TEST_F(CCountDataTest, AsynchronousPostReturnsAtOnceAndQueuesWhenNotAccepted)
{
    CProgramSettings::Instance().Set("event_log_base", kUnreachableBase);
    CCountData& reporter = Start();
    // Returns true before the post is tried; the sending thread queues the record later.
    EXPECT_TRUE(reporter.PostLogData_New(true, L"page.async.click", L"page", ""));
    ASSERT_TRUE(reporter.WaitForThreads(20000));
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("page.async.click", Member(rows[0], "event_id"));
}

TEST_F(CCountDataTest, SecondBaseIsTriedOnlyWhenTheFirstDidNotAccept)
{
    CEventCollector second;
    second.Start();
    // Two bases separated by a semicolon.
    CProgramSettings::Instance().Set("event_log_base", m_collector.BaseUrl() + ";" + second.BaseUrl());
    CCountData& reporter = Start();
    // Only the first post gets 500, so the first record goes on to the second base while the
    // second record is accepted by the first.
    m_collector.Script({500});
    EXPECT_TRUE(reporter.PostLogData_New(false, L"page.first.api", L"page", ""));
    EXPECT_TRUE(reporter.PostLogData_New(false, L"page.second.api", L"page", ""));
    ASSERT_EQ(2u, m_collector.Posts().size());
    ASSERT_EQ(1u, second.Posts().size());
    EXPECT_EQ("page.first.api", Member(second.Posts()[0].request.body, "event_id"));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(CCountDataTest, RetryThreadMovesInstallerEventsAndSendsRowsInOrderOneASecond)
{
    Queue({"{\"row\":1}", "{\"row\":2}", "{\"row\":3}"});
    CRegistry registry;
    // Installer events are registry values named by event id; the one with empty text is removed
    // but not posted.
    registry.WriteString(L"SOFTWARE\\QARTEX", L"downloader_install.update.click", L"{\"row\":\"installer\"}");
    registry.WriteString(L"SOFTWARE\\QARTEX", L"downloader_install.home_page.show", L"");
    Start();

    auto posts = m_collector.Posts();
    ASSERT_EQ(4u, posts.size());
    const char* expected[] = {"{\"row\":1}", "{\"row\":2}", "{\"row\":3}", "{\"row\":\"installer\"}"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i], posts[i].request.body);
        EXPECT_TRUE(posts[i].signatureValid);
        if (i) {
            // Consecutive posts are at least a second apart.
            EXPECT_GE(posts[i].tickMs - posts[i - 1].tickMs, 1000u);
        }
    }
    EXPECT_TRUE(Rows().empty());
    std::wstring value;
    DWORD type = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              registry.ReadString(L"SOFTWARE\\QARTEX", L"downloader_install.update.click", value, &type));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              registry.ReadString(L"SOFTWARE\\QARTEX", L"downloader_install.home_page.show", value, &type));
    // Values other than installer events stay in the key.
    EXPECT_EQ(ERROR_SUCCESS, registry.ReadString(L"SOFTWARE\\QARTEX", L"downloader_key", value, &type));
}

TEST_F(CCountDataTest, RetryThreadGivesUpForTheRunWhenTheServiceKeepsRefusing)
{
    Queue({"{\"row\":1}", "{\"row\":1}", "{\"row\":2}"});
    m_collector.SetDefaultAnswer(500);
    Start();
    auto posts = m_collector.Posts();
    // Three posts, all carrying the first row's text, and then the thread stops for this run;
    // every row stays, duplicates included.
    ASSERT_EQ(3u, posts.size());
    for (const auto& post : posts) EXPECT_EQ("{\"row\":1}", post.request.body);
    EXPECT_EQ((std::vector<std::string>{"{\"row\":1}", "{\"row\":1}", "{\"row\":2}"}), Rows());

    // One success removes both copies of the row.
    m_collector.SetDefaultAnswer(200);
    Start();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(CCountDataTest, RunsShareTheDeviceIdButNotTheTraceId)
{
    CCountData& first = Start();
    first.PostLogData_New(false, L"page.a.show", L"page", "");
    first.PostLogData_New(false, L"page.b.show", L"page", "");
    CCountData& second = Start();
    second.PostLogData_New(false, L"page.c.show", L"page", "");
    auto posts = m_collector.Posts();
    ASSERT_EQ(3u, posts.size());
    // log_id differs for each record, while trace_id is shared within a run and differs between
    // runs.
    EXPECT_NE(Member(posts[0].request.body, "log_id"), Member(posts[1].request.body, "log_id"));
    EXPECT_EQ(Member(posts[0].request.body, "trace_id"), Member(posts[1].request.body, "trace_id"));
    EXPECT_NE(Member(posts[0].request.body, "trace_id"), Member(posts[2].request.body, "trace_id"));
    EXPECT_EQ(first.GetUdid(), second.GetUdid());
    EXPECT_EQ(Member(posts[0].request.body, "udid"), Member(posts[2].request.body, "udid"));
}

TEST_F(CCountDataTraceBlockTest, TraceIdIsPublishedWhileTheReporterLives)
{
    // The runtime folder is the sandbox's own, set up in SetUp for this case.
    ASSERT_EQ(0u, std::string(Win32RuntimeFolder()).find(m_sandbox.Root())) << Win32RuntimeFolder();
    CCountData& reporter = Start();
    // The mapping exists only while a reporter lives.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"GAME_LAUNCHER_TRACEID_19503");
    ASSERT_NE(nullptr, mapping);
    auto* block = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 256));
    ASSERT_NE(nullptr, block);
    uint32_t length = 0, again = 0;
    // The block holds the length twice, and the trace id text starts at byte 8.
    std::memcpy(&length, block, 4);
    std::memcpy(&again, block + 4, 4);
    EXPECT_EQ(32u, length);
    EXPECT_EQ(length, again);
    EXPECT_EQ(reporter.GetTraceId(), std::string(reinterpret_cast<const char*>(block + 8), length));
    UnmapViewOfFile(block);
    CloseHandle(mapping);
}

TEST_F(CCountDataTest, DeletedDatabaseIsMadeAgainAndAMissingOneLosesOnlyOffline)
{
    CProgramSettings::Instance().Set("event_log_base", kUnreachableBase);
    Start().PostLogData_New(false, L"page.one.api", L"page", "");
    ASSERT_EQ(1u, Rows().size());
    // Clears the reporters so the next Start is a new run, which must make the database again.
    m_reporters.clear();
    std::filesystem::remove(m_sandbox.LinuxPath(DbPath()));
    Start().PostLogData_New(false, L"page.two.api", L"page", "");
    ASSERT_EQ(1u, Rows().size());
    EXPECT_EQ("page.two.api", Member(Rows()[0], "event_id"));

    // A file where the folder should be: no database, so an unsent record is dropped.
    m_reporters.clear();
    std::filesystem::remove_all(m_sandbox.LinuxPath(DbPath().substr(0, DbPath().rfind(L'\\'))));
    m_sandbox.WriteFile(DbPath().substr(0, DbPath().rfind(L'\\')), "not a folder");
    // Neither sent nor stored, so the post returns false.
    EXPECT_FALSE(Start().PostLogData_New(false, L"page.three.api", L"page", ""));
}

TEST_F(CCountDataTest, SendingThreadOutlivesTheReporter)
{
    CCountData& reporter = Start();
    // The collector never answers, so the thread is still waiting when the reporter is destroyed.
    m_collector.Script({CEventCollector::kSilence});
    EXPECT_TRUE(reporter.PostLogData_New(true, L"page.late.api", L"page", ""));
    ASSERT_TRUE(m_collector.WaitForPosts(1, 10000));
    m_reporters.clear(); // the reporter goes while its thread waits for an answer
    // Polls for up to 10 seconds (200 × 50 ms) until the thread has queued the record.
    for (int i = 0; i < 200 && Rows().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(1u, Rows().size());
    EXPECT_EQ("page.late.api", Member(Rows()[0], "event_id"));
}

} // namespace
