/*
 * Runs the launcher as a child process through CCrashChildFixture, crashes it in named scenarios,
 * and checks what the armed crash handler leaves behind: the dump and its .event file, the thread
 * and process ids recorded in the dump, and the enciphered arguments handed to the uploader. Under
 * a tracer, nothing is written. CrashEventHandOffTest then plays the next launcher run. A
 * CCountData reporter passes the left-behind event to PostPendingCrashEvents against a loopback
 * CEventCollector; the .event file is deleted once the event is sent or queued in the
 * unsent-record database, and it is kept when neither works.
 */
#include "CrashChildFixture.h"
#include "../../platform/MinidumpReader.h"
#include "CProgramSettings.h"
#include "PathUtil.h"
#include "collector/CEventCollector.h"
#include "crash/CrashEvents.h"
#include "crash/CrashStartup.h"
#include "events/CCountData.h"
#include "events/CFailedLogQueue.h"
#include "http/CurlTransport.h"
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using testsupport::CEventCollector;

namespace {

const std::wstring kDumpFolder = L"C:\\Games\\Launcher\\LauncherLog\\dump";

// One crash scenario for the child; onWorker says whether the crash happens off the main thread,
// which the test checks by comparing the thread and process ids.
struct CArmedCase {
    const char* scenario;
    bool onWorker;
};

// Lets gtest print the scenario name in failure messages instead of raw bytes.
void PrintTo(const CArmedCase& c, std::ostream* os)
{
    *os << c.scenario;
}

class CrashStartupTest : public CCrashChildFixture, public ::testing::WithParamInterface<CArmedCase> {};
class CrashStartupTracerTest : public CCrashChildFixture {};

// The next run of the launcher: its event reporter posts to the collector on loopback.
class CrashEventHandOffTest : public CCrashChildFixture {
protected:
    void SetUp() override
    {
        CCrashChildFixture::SetUp();
        // Reporters publish their trace id under one machine-wide name; share the lock
        // that the event reporter's tests take.
        m_blockLock = open("/tmp/launcher-test-traceid-block.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(m_blockLock, 0);
        // Shared mode: the test that reads the trace block takes this lock exclusively, so it
        // waits until this holder closes it in TearDown.
        ASSERT_EQ(0, flock(m_blockLock, LOCK_SH));
        m_collector.Start();
        CurlTransportSettings transport;
        transport.caFile = CEventCollector::CaFile();
        // Sends the log host's name to the loopback collector, and the collector's CA file makes
        // its certificate acceptable.
        transport.connectTo = {m_collector.ConnectTo()};
        SetCurlTransportSettings(transport);
        CProgramSettings::Instance().Set("event_log_base", "https://log.vexaorvane.com/log");
    }

    void TearDown() override
    {
        if (m_reporter) {
            // Waits for the reporter's threads before destroying it, so none is still running when
            // the settings below are reset.
            EXPECT_TRUE(m_reporter->WaitForThreads(20000));
        }
        m_reporter.reset();
        CProgramSettings::Instance().Set("event_log_base", "https://log.vexaorvane.com/log");
        SetCurlTransportSettings(CurlTransportSettings());
        if (m_blockLock >= 0) close(m_blockLock);
    }

    // A reporter of the new run whose retry thread has already found nothing to send.
    CCountData& Reporter()
    {
        m_reporter = std::make_unique<CCountData>();
        m_reporter->Init();
        // Waiting here means the collector's counts later hold only the posts the test itself
        // caused.
        EXPECT_TRUE(m_reporter->WaitForThreads(20000));
        return *m_reporter;
    }

    std::wstring QueuePath() const
    {
        wchar_t documents[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents);
        // The unsent-record database the reporter uses, under the user's documents folder; the
        // game code macro joins the literal text.
        return std::wstring(documents) + L"\\" LAUNCHER_GAME_CODE_TEXT L"\\LOG\\log.db";
    }

    CEventCollector m_collector;
    std::unique_ptr<CCountData> m_reporter;
    int m_blockLock = -1;
};

// Doubles each backslash, as JSON escaping does; a single backslash becomes two.
std::string Escaped(const std::string& path)
{
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

} // namespace

TEST_P(CrashStartupTest, ArmedAtStartTheHandlerCatchesACrashOnAnyThread)
{
    InstallLauncher();
    InstallStandIn();
    const CChildResult run = Crash(GetParam().scenario);
    ASSERT_FALSE(run.timedOut);
    // The child's death by SIGSEGV is reported as 128 plus the signal number.
    ASSERT_EQ(128 + SIGSEGV, run.exitCode) << run.err;

    // The version is the launcher program's own, as the build gave it.
    const std::string version = WStringToUtf8(GetFileVersionString(GetModulePath()));
    ASSERT_FALSE(version.empty());
    const std::vector<std::string> files = DumpFolderFiles();
    // Exactly two files: the dump first and its .event file second, as checked further down.
    ASSERT_EQ(2u, files.size());
    const std::string name = files[0];
    const std::string prefix = "QARTEX-v" + version + "-0A1B2C3D4E5F-";
    ASSERT_EQ(0u, name.find(prefix)) << name;
    // The guid is the 32 characters after the prefix, and they must be uppercase hex only.
    const std::string guid = name.substr(prefix.size(), 32);
    EXPECT_EQ(std::string::npos, guid.find_first_not_of("0123456789ABCDEF")) << name;
    const std::string rest = name.substr(prefix.size() + 32);
    ASSERT_EQ(0u, rest.find("-20240307-091502-")) << name;
    // Skipping 17 characters drops "-20240307-091502-", and the last 4 drop ".dmp", which leaves
    // "pid-tid".
    const std::string ids = rest.substr(17, rest.size() - 17 - 4);
    const std::string pid = ids.substr(0, ids.find('-'));
    const std::string tid = ids.substr(ids.find('-') + 1);
    // On Linux the main thread's id equals the process id, so the two differ only when a worker
    // thread crashed.
    EXPECT_EQ(GetParam().onWorker, pid != tid) << name;
    EXPECT_EQ(name + ".event", files[1]);

    const CMinidump dump = CMinidumpReader::ReadFile(m_launcher + "/LauncherLog/dump/" + name);
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(tid)), dump.exceptionThread);
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(pid)), dump.processId);

    // The uploader got what the settings' key enciphers.
    const std::vector<std::string> args = Lines(WaitForUploader());
    // The values sit at indexes 1, 3 and 5, and each is deciphered with the settings' key.
    ASSERT_EQ(7u, args.size());
    EXPECT_EQ(WStringToUtf8(kDumpFolder) + "\\" + name, Decipher(args[1]));
    EXPECT_EQ("tool/orvane/pclauncher_dmp/Sandmere/32/20240307/" + version + "/" + name, Decipher(args[3]));
    EXPECT_EQ("2", Decipher(args[5]));
}

INSTANTIATE_TEST_SUITE_P(Threads, CrashStartupTest,
                         ::testing::Values(CArmedCase{"armed", false}, CArmedCase{"armed-worker", true}),
                         [](const auto& info) { return info.param.onWorker ? "Worker" : "MainThread"; });

TEST_F(CrashStartupTracerTest, UnderATracerTheArmedHandlerWritesNothing)
{
    InstallLauncher();
    InstallStandIn();
    EXPECT_EQ(128 + SIGSEGV, Crash("traced:armed").exitCode);
    EXPECT_TRUE(DumpFolderFiles().empty());
    // Gives an uploader that was wrongly started time to write its arguments file before the file
    // is checked to be absent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m_launcher + "/uploader-args.txt"));
}

TEST_F(CrashEventHandOffTest, NextRunPostsTheEventTheCrashLeft)
{
    InstallLauncher();
    ASSERT_EQ(128 + SIGSEGV, Crash("armed").exitCode);
    const std::vector<std::string> files = DumpFolderFiles();
    ASSERT_EQ(2u, files.size());
    const std::string dumpPath = WStringToUtf8(kDumpFolder) + "\\" + files[0];

    CCountData& reporter = Reporter();
    // Returns the number of events handled, which is one here.
    EXPECT_EQ(1, PostPendingCrashEvents(reporter, kDumpFolder));
    const auto posts = m_collector.Posts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_TRUE(posts[0].signatureValid);
    const std::string& body = posts[0].request.body;
    EXPECT_NE(std::string::npos, body.find("\"event_id\":\"launcher_mainInterface.generate_mini_dump.api\"")) << body;
    EXPECT_NE(std::string::npos, body.find("\"page_name\":\"launcher_mainInterface\"")) << body;
    // The parameters travel as the text the dying process wrote, line feed included.
    EXPECT_NE(std::string::npos, body.find("\"extensions\":\"{\\\"cost\\\":0,\\\"filename\\\":\\\"" +
                                           Escaped(Escaped(dumpPath)) + "\\\"}\\n\""))
        << body;
    EXPECT_EQ(std::vector<std::string>{files[0]}, DumpFolderFiles()) << "the dump stays, its event is gone";

    // A second call finds no .event file left, so it posts nothing and returns 0.
    EXPECT_EQ(0, PostPendingCrashEvents(reporter, kDumpFolder));
    EXPECT_EQ(1u, m_collector.Posts().size());
}

TEST_F(CrashEventHandOffTest, AnEventNoBaseTakesWaitsInTheUnsentQueue)
{
    // The text a crashing process writes: one JSON line with a trailing line feed.
    const std::string text = "{\"cost\":3,\"filename\":\"C:\\\\Games\\\\x.dmp\"}\n";
    m_box.WriteFile(kDumpFolder + L"\\x.dmp.event", text);
    // Every post is answered 500, so the event cannot be sent and must go to the queue.
    m_collector.SetDefaultAnswer(500);
    CCountData& reporter = Reporter();
    // Queuing counts as handled, so the count is 1 and the file is removed.
    EXPECT_EQ(1, PostPendingCrashEvents(reporter, kDumpFolder));
    EXPECT_EQ(1u, m_collector.Posts().size());
    EXPECT_FALSE(m_box.Exists(kDumpFolder + L"\\x.dmp.event"));

    CFailedLogQueue queue;
    ASSERT_TRUE(queue.Open(QueuePath()));
    std::string row;
    ASSERT_EQ(1, queue.SelectFirst(row));
    // The queued row carries the event id and the parameters escaped as a string.
    EXPECT_NE(std::string::npos, row.find("launcher_mainInterface.generate_mini_dump.api")) << row;
    EXPECT_NE(std::string::npos, row.find("\\\"cost\\\":3")) << row;
}

TEST_F(CrashEventHandOffTest, WithoutBaseOrQueueTheEventStaysForTheNextRun)
{
    const std::wstring event = kDumpFolder + L"\\x.dmp.event";
    m_box.WriteFile(event, "{\"cost\":3,\"filename\":\"C:\\\\Games\\\\x.dmp\"}\n");
    // A file where the queue's folder should be: the database cannot open.
    const std::wstring logFolder = QueuePath().substr(0, QueuePath().rfind(L'\\'));
    m_box.WriteFile(logFolder, "not a folder");
    // A base that does not accept posts, so the event can be neither sent nor queued.
    CProgramSettings::Instance().Set("event_log_base", "https://127.0.0.1:1/log");
    CCountData& reporter = Reporter();
    // Nothing was handled, so the call returns 0 and the file stays for a later run.
    EXPECT_EQ(0, PostPendingCrashEvents(reporter, kDumpFolder));
    EXPECT_TRUE(m_box.Exists(event));
}
