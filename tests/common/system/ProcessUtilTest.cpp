#include "system/ProcessUtil.h"
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
extern char** environ;

namespace {

// A running copy of sleep under a name of its own, in the sandbox's drive C:. The
// name holds the test's process id, so that the copies of tests running at the same
// time never match each other's lookups by name.
class ProcessUtilTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_box.Root() + "/c/Games/Qartex Game");
        m_name = "qartexgame" + std::to_string(getpid());
        m_program = m_box.Root() + "/c/Games/Qartex Game/" + m_name;
        fs::copy_file("/bin/sleep", m_program);
        char* argv[] = {&m_program[0], const_cast<char*>("30"), nullptr};
        ASSERT_EQ(0, posix_spawn(&m_pid, m_program.c_str(), nullptr, nullptr, argv, environ));
        // Wait until the child has become the program.
        for (int i = 0; i < 500; ++i) {
            char target[4096] = {0};
            const std::string link = "/proc/" + std::to_string(m_pid) + "/exe";
            if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && std::string(target) == m_program) break;
            usleep(10 * 1000);
        }
    }
    void TearDown() override { Stop(); }
    void Stop()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    // The Windows form of the program's path (drive C:) and of its file name.
    std::wstring Path(const std::string& folder = "C:\\Games\\Qartex Game\\") const
    {
        return std::wstring(folder.begin(), folder.end()) + Name();
    }
    std::wstring Name(const std::string& suffix = ".exe") const
    {
        const std::string name = m_name + suffix;
        return std::wstring(name.begin(), name.end());
    }

    CSandbox m_box;
    std::string m_name;
    std::string m_program;
    pid_t m_pid = 0;
};

} // namespace

TEST_F(ProcessUtilTest, FindsTheProgramByPathInAnyCaseAndByName)
{
    const DWORD pid = static_cast<DWORD>(m_pid);
    EXPECT_EQ(pid, FindProcessIdByPath(Path()));
    EXPECT_EQ(pid, FindProcessIdByPath((L"c:\\GAMES\\qartex game\\QartexGame" + Name(".EXE").substr(10))));
    EXPECT_EQ(pid, FindProcessIdByPath(Path("C:\\\\Games\\\\Qartex Game\\\\")));
    EXPECT_EQ(pid, FindProcessIdByPath(Name()));
    EXPECT_EQ(0u, FindProcessIdByPath(Path("C:\\Games\\Other\\")));
    EXPECT_EQ(0u, FindProcessIdByPath(Path("D:\\Games\\Qartex Game\\")));
    EXPECT_EQ(0u, FindProcessIdByPath(Name("2.exe")));
}

TEST_F(ProcessUtilTest, GivesZeroOnceTheProgramHasEnded)
{
    ASSERT_NE(0u, FindProcessIdByPath(Path()));
    Stop();
    EXPECT_EQ(0u, FindProcessIdByPath(Path()));
    EXPECT_EQ(0u, FindProcessIdByPath(Name()));
}
