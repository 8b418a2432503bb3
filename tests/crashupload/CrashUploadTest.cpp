#include "CUploaderSandbox.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "system/ProcessUtil.h"
#include <ChildProcess.h>
#include <tcp/CTcpListener.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const char kBucket[] = "dumps";

// A launcher folder with the real uploader and its storage settings, and the launcher's
// program file there (the crash child, which carries the build's version).
class CrashUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The crashed launcher leaves its uploader behind; as the orphan's new parent
        // this process learns when, and how, it ended.
        ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L));
        m_s3 = std::make_unique<CS3rver>(m_sandbox.Scratch() + "/s3", std::vector<std::string>{kBucket});
        ASSERT_GT(m_s3->Port(), 0);
        m_sandbox.SetProfile(2, m_s3->Endpoint(), "S3RVER", "S3RVER", kBucket, "us-east-1");
        fs::create_symlink(CRASH_CHILD_PROGRAM, Launcher());
        fs::create_directories(m_sandbox.Scratch() + "/work");
    }

    void TearDown() override
    {
        // The uploader outlives the launcher; it must be gone before its folder is.
        const std::wstring uploader =
            Utf8ToWString(CUploaderSandbox::WindowsPath(m_sandbox.ProgramDir() + "/Wrenlow32"));
        for (int i = 0; i < 3000 && FindProcessIdByPath(uploader) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(0u, FindProcessIdByPath(uploader));
        prctl(PR_SET_CHILD_SUBREAPER, 0L, 0L, 0L, 0L);
    }

    // The exit code of the orphaned uploader once it has ended, -1 when no orphan
    // ended within the bound (which only a hung uploader reaches). The test server is
    // the only other child and is not waited for.
    int WaitForOrphanedUploader() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t ended = waitpid(-1, &status, WNOHANG);
            if (ended > 0 && ended != m_s3->Pid())
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (ended <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::string Launcher() const { return m_sandbox.ProgramDir() + "/Launcher"; }

    CChildResult Crash()
    {
        const std::string cwd = fs::current_path().string();
        fs::current_path(m_sandbox.Scratch() + "/work");
        CChildResult run = RunChild(
            {CRASH_CHILD_PROGRAM},
            {"LAUNCHER_CRASH_CHILD=armed", "LAUNCHER_CRASH_PROGRAM=" + CUploaderSandbox::WindowsPath(Launcher())}, "",
            30000);
        fs::current_path(cwd);
        return run;
    }

    std::vector<std::string> Dumps() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_sandbox.DumpDir()))
            if (e.path().extension() == ".dmp") names.push_back(e.path().filename().string());
        return names;
    }

    CUploaderSandbox m_sandbox;
    std::unique_ptr<CS3rver> m_s3;
};

} // namespace

TEST_F(CrashUploadTest, TheUploaderTheCrashStartsPutsTheDumpUnderItsObjectKey)
{
    const CChildResult run = Crash();
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(128 + SIGSEGV, run.exitCode) << run.err;
    const std::vector<std::string> dumps = Dumps();
    ASSERT_EQ(1u, dumps.size());

    const std::string version =
        WStringToUtf8(GetFileVersionString(Utf8ToWString(CUploaderSandbox::WindowsPath(Launcher()))));
    ASSERT_FALSE(version.empty());
    const std::string key = "tool/orvane/pclauncher_dmp/Sandmere/32/20240307/" + version + "/" + dumps[0];
    // The store creates the object's file when the upload begins and fills it as the
    // bytes arrive, so the object is whole only once the uploader has its answer and
    // ends (1: uploaded and the queue opened), however slow a loaded machine is.
    ASSERT_EQ(1, WaitForOrphanedUploader());
    ASSERT_TRUE(m_s3->HasObject(kBucket, key)) << key;
    const std::string bytes = ReadFileBytes(m_sandbox.DumpDir() + "/" + dumps[0]);
    EXPECT_EQ(0u, bytes.rfind("MDMP", 0));
    EXPECT_EQ(bytes, m_s3->Object(kBucket, key));
}

namespace {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The real launcher program in a folder with the real uploader, crashed as a player's
// launcher crashes: its parent (this test) is no subreaper, and the uploader it starts
// is nobody's child from its first moment.
class LauncherCrashUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named mutexes of this test's launchers and uploaders only.
        std::string runtime = m_box.Root() + "/runtime";
        fs::create_directories(runtime);
        setenv("LAUNCHER_RUNTIME_DIR", runtime.c_str(), 1);
        fs::create_hard_link(LAUNCHER_PROGRAM, Launcher());
        m_sandbox.SetSetting("service_base", "https://127.0.0.1:1");
        m_sandbox.SetSetting("event_log_base", "https://127.0.0.1:1/log");
    }
    void TearDown() override
    {
        EXPECT_TRUE(WaitFor([&] { return UploadersRunning() == 0; }, std::chrono::minutes(2)));
        unsetenv("LAUNCHER_RUNTIME_DIR");
    }

    std::string Launcher() const { return m_sandbox.ProgramDir() + "/Launcher"; }
    // The processes that run this folder's uploader.
    size_t UploadersRunning() const
    {
        const fs::path uploader = fs::canonical(m_sandbox.ProgramDir() + "/Wrenlow32");
        size_t count = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            std::error_code linkError;
            const fs::path exe = fs::read_symlink(e.path() / "exe", linkError);
            if (!linkError && exe == uploader) ++count;
        }
        return count;
    }
    size_t ShownCount() const
    {
        size_t count = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_sandbox.ProgramDir() + "/LauncherLog", ec)) {
            if (e.path().extension() != ".log") continue;
            const std::string text = ReadFileBytes(e.path().string());
            for (size_t at = text.find(kShown); at != std::string::npos; at = text.find(kShown, at + 1)) ++count;
        }
        return count;
    }
    // Starts the launcher, waits for its window and crashes it with a fault.
    void StartAndCrash(const std::string& name)
    {
        const size_t shownBefore = ShownCount();
        const std::string dir = m_box.Root() + "/" + name;
        fs::create_directories(dir);
        const pid_t launcher = StartProgram(Launcher(), {}, dir);
        ASSERT_GT(launcher, 0);
        const bool shown = WaitFor([&] { return ShownCount() > shownBefore; }, std::chrono::minutes(1));
        kill(launcher, shown ? SIGSEGV : SIGKILL);
        int status = 0;
        waitpid(launcher, &status, 0);
        ASSERT_TRUE(shown) << "the launcher did not show its window";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    }
    std::vector<std::string> Dumps() const
    {
        std::vector<std::string> dumps;
        for (const auto& e : fs::recursive_directory_iterator(m_sandbox.DumpDir()))
            if (e.path().extension() == ".dmp") dumps.push_back(e.path().string());
        return dumps;
    }
    // The crash handler's object key of a dump: the crash's day (from the dump's name,
    // "...-<yyyymmdd>-<hhmmss>-<process>-<thread>.dmp") and the launcher's version.
    std::string KeyOf(const std::string& dump) const
    {
        const std::string name = fs::path(dump).filename().string();
        std::vector<std::string> fields;
        for (size_t at = 0, dash; at <= name.size(); at = dash + 1) {
            dash = name.find('-', at);
            if (dash == std::string::npos) dash = name.size();
            fields.push_back(name.substr(at, dash - at));
        }
        const std::string day = fields.size() >= 4 ? fields[fields.size() - 4] : std::string();
        const std::string version =
            WStringToUtf8(GetFileVersionString(Utf8ToWString(CUploaderSandbox::WindowsPath(Launcher()))));
        return "tool/orvane/pclauncher_dmp/Sandmere/32/" + day + "/" + version + "/" + name;
    }

    static constexpr const char* kShown = "主界面初始化完成，显示主窗口";
    CSandbox m_box;
    CUploaderSandbox m_sandbox;
};

} // namespace

TEST_F(LauncherCrashUploadTest, TwoCrashesInARowGiveTwoUploads)
{
    CS3rver s3(m_sandbox.Scratch() + "/s3", {kBucket});
    ASSERT_GT(s3.Port(), 0);
    m_sandbox.SetProfile(2, s3.Endpoint(), "S3RVER", "S3RVER", kBucket, "us-east-1");
    StartAndCrash("first");
    StartAndCrash("second");
    ASSERT_TRUE(WaitFor([&] { return UploadersRunning() == 0; }, std::chrono::minutes(2)));
    const std::vector<std::string> dumps = Dumps();
    ASSERT_EQ(2u, dumps.size());
    for (const std::string& dump : dumps) {
        EXPECT_TRUE(s3.HasObject(kBucket, KeyOf(dump))) << KeyOf(dump);
        EXPECT_TRUE(ReadFileBytes(dump) == s3.Object(kBucket, KeyOf(dump))) << "the object is not the dump";
    }
    EXPECT_TRUE(m_sandbox.QueueRows().empty());
}

// The first crash's uploader still waits for the storage when the second crash comes:
// each queues its own dump.
TEST_F(LauncherCrashUploadTest, TwoCrashesInARowWithTheStorageDownQueueTwoDumps)
{
    // Down in the way that keeps an uploader longest: it takes the connection and answers
    // nothing, until it goes.
    testsupport::CTcpListener storage;
    storage.Start(true);
    m_sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(storage.Port()), "S3RVER", "S3RVER", kBucket,
                         "us-east-1");
    StartAndCrash("first");
    ASSERT_TRUE(WaitFor([&] { return storage.Accepted() == 1; }, std::chrono::minutes(1)));
    StartAndCrash("second");
    EXPECT_TRUE(WaitFor([&] { return storage.Accepted() == 2; }, std::chrono::seconds(30)))
        << "the second crash's uploader never tried";
    EXPECT_EQ(2u, UploadersRunning());
    storage.Stop();
    ASSERT_TRUE(WaitFor([&] { return UploadersRunning() == 0; }, std::chrono::minutes(2)));
    const std::vector<std::string> dumps = Dumps();
    ASSERT_EQ(2u, dumps.size());
    const std::vector<CUploaderSandbox::Row> rows = m_sandbox.QueueRows();
    ASSERT_EQ(2u, rows.size());
    std::set<std::string> queued;
    for (const auto& row : rows) queued.insert(row.dumpPath);
    std::set<std::string> expected;
    for (const std::string& dump : dumps) expected.insert(CUploaderSandbox::WindowsPath(dump));
    EXPECT_EQ(expected, queued);
}
