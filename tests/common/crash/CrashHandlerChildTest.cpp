#include "CrashChild.h"
#include "CAes.h"
#include "StringUtil.h"
#include "../../platform/MinidumpReader.h"
#include <ChildProcess.h>
#include <Sandbox.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char kStandIn[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/uploader-args.txt\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
    "echo \"cwd=$(pwd)\" >> \"$out.part\"\n"
    "mv \"$out.part\" \"$out\"\n";

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Decipher(const std::string& hex)
{
    CAes aes{std::string(kCrashTestKey)};
    std::string plain;
    aes.Decrypt(hex, plain);
    return plain;
}

class CrashHandlerChildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_launcher = m_box.Root() + "/c/Games/Launcher";
        fs::create_directories(m_launcher);
        fs::create_directories(m_box.Root() + "/work");
    }

    void InstallStandIn()
    {
        std::ofstream(m_launcher + "/Wrenlow32") << kStandIn;
        fs::permissions(m_launcher + "/Wrenlow32", fs::perms::owner_all);
    }

    CChildResult Crash(const std::string& scenario)
    {
        const std::string self = TestBinaryDir() + "/test_common";
        // The child's current folder is where the uploader starts too.
        const std::string cwd = fs::current_path().string();
        fs::current_path(m_box.Root() + "/work");
        CChildResult run = RunChild({self},
                                    {"LAUNCHER_CRASH_CHILD=" + scenario, "LAUNCHER_DRIVE_C=" + m_box.Root() + "/c",
                                     "LAUNCHER_CRASH_MODULE_DIR=C:\\Games\\Launcher\\"},
                                    "", 30000);
        fs::current_path(cwd);
        return run;
    }

    std::vector<std::string> DumpFolderFiles() const
    {
        std::vector<std::string> names;
        const std::string folder = m_launcher + "/LauncherLog/dump";
        if (!fs::exists(folder)) return names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string WaitForUploader() const
    {
        const std::string path = m_launcher + "/uploader-args.txt";
        for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Slurp(path);
    }

    CSandbox m_box;
    std::string m_launcher;
};

} // namespace

TEST_F(CrashHandlerChildTest, CrashLeavesNamedDumpStartsUploaderAndKeepsTheEvent)
{
    InstallStandIn();
    CChildResult run = Crash("crash");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(128 + SIGSEGV, run.exitCode) << run.err;

    const std::vector<std::string> files = DumpFolderFiles();
    ASSERT_EQ(2u, files.size());
    const std::string name = files[0];
    // The crash came on the main thread, whose id is the process id.
    const std::string prefix = "QARTEX-v1.0.3.12-0A1B2C3D4E5F-" + WStringToUtf8(kCrashTestGuid) + "-20240307-091502-";
    ASSERT_EQ(0u, name.find(prefix)) << name;
    const std::string ids = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::string pid = ids.substr(0, ids.find('-'));
    EXPECT_EQ(pid + "-" + pid, ids);
    EXPECT_EQ(".dmp", name.substr(name.size() - 4));
    EXPECT_EQ(name + ".event", files[1]);

    const CMinidump dump = CMinidumpReader::ReadFile(m_launcher + "/LauncherLog/dump/" + name);
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(static_cast<uint32_t>(SIGSEGV), dump.exceptionCode);
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(pid)), dump.exceptionThread);

    const std::string windowsPath = "C:\\Games\\Launcher\\LauncherLog\\dump\\" + name;
    const std::vector<std::string> args = Lines(WaitForUploader());
    ASSERT_EQ(7u, args.size());
    EXPECT_EQ("--dump_path", args[0]);
    EXPECT_EQ("--oss_key", args[2]);
    EXPECT_EQ("--oss_type", args[4]);
    EXPECT_EQ(windowsPath, Decipher(args[1]));
    EXPECT_EQ("tool/orvane/pclauncher_dmp/Sandmere/32/20240307/1.0.3.12/" + name, Decipher(args[3]));
    EXPECT_EQ("2", Decipher(args[5]));
    EXPECT_EQ(32u, args[5].size());
    EXPECT_EQ("cwd=" + m_box.Root() + "/work", args[6]);

    std::string escaped;
    for (char c : windowsPath) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ("{\"cost\":0,\"filename\":\"" + escaped + "\"}\n",
              Slurp(m_launcher + "/LauncherLog/dump/" + files[1]));
}

TEST_F(CrashHandlerChildTest, StorageTypeIsTheSameInEveryCrash)
{
    InstallStandIn();
    ASSERT_EQ(128 + SIGSEGV, Crash("crash").exitCode);
    const std::vector<std::string> first = Lines(WaitForUploader());
    fs::remove(m_launcher + "/uploader-args.txt");
    ASSERT_EQ(128 + SIGSEGV, Crash("crash").exitCode);
    const std::vector<std::string> second = Lines(WaitForUploader());
    ASSERT_EQ(7u, first.size());
    ASSERT_EQ(7u, second.size());
    EXPECT_EQ(first[5], second[5]);
    std::string expected;
    CAes aes{std::string(kCrashTestKey)};
    aes.Encrypt(expected, "2");
    EXPECT_EQ(expected, first[5]);
    EXPECT_NE(first[1], second[1]); // two dumps, two names
}

TEST_F(CrashHandlerChildTest, WithoutUploaderTheEventIsStillKept)
{
    CChildResult run = Crash("crash");
    EXPECT_EQ(128 + SIGSEGV, run.exitCode);
    const std::vector<std::string> files = DumpFolderFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(files[0] + ".event", files[1]);
    EXPECT_FALSE(fs::exists(m_launcher + "/uploader-args.txt"));
}

TEST_F(CrashHandlerChildTest, UnderATracerNothingIsWritten)
{
    InstallStandIn();
    CChildResult run = Crash("traced:crash");
    // The debugger gets the signal and lets it end the program as usual.
    EXPECT_EQ(128 + SIGSEGV, run.exitCode);
    EXPECT_FALSE(fs::exists(m_launcher + "/LauncherLog"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(m_launcher + "/uploader-args.txt"));
}
