#include "CUploaderSandbox.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "system/ProcessUtil.h"
#include <ChildProcess.h>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <filesystem>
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
