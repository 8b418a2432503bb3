#include "CrashChildFixture.h"
#include "../../platform/MinidumpReader.h"
#include <csignal>

namespace {

class CrashHandlerChildTest : public CCrashChildFixture {};

} // namespace

TEST_F(CrashHandlerChildTest, CrashLeavesNamedDumpStartsUploaderAndKeepsTheEvent)
{
    InstallStandIn();
    CChildResult run = Crash("crash");
    ASSERT_FALSE(run.timedOut);
    // run.err is streamed so that a failing child's output shows in the report.
    EXPECT_EQ(128 + SIGSEGV, run.exitCode) << run.err;

    const std::vector<std::string> files = DumpFolderFiles();
    // Sorted names put the .dmp before its .event.
    ASSERT_EQ(2u, files.size());
    const std::string name = files[0];
    // The crash came on the main thread, whose id is the process id.
    const std::string prefix = "QARTEX-v1.0.3.12-0A1B2C3D4E5F-" + WStringToUtf8(kCrashTestGuid) + "-20240307-091502-";
    ASSERT_EQ(0u, name.find(prefix)) << name;
    // Cuts off the 4 characters of ".dmp". For a name ending -1234-1234.dmp, ids is "1234-1234"
    // and pid is "1234".
    const std::string ids = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::string pid = ids.substr(0, ids.find('-'));
    EXPECT_EQ(pid + "-" + pid, ids);
    EXPECT_EQ(".dmp", name.substr(name.size() - 4));
    EXPECT_EQ(name + ".event", files[1]);

    const CMinidump dump = CMinidumpReader::ReadFile(m_launcher + "/LauncherLog/dump/" + name);
    ASSERT_TRUE(dump.hasException);
    EXPECT_EQ(static_cast<uint32_t>(SIGSEGV), dump.exceptionCode);
    // The dump's exception thread must equal the process id, confirming the fault came on the main
    // thread.
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(pid)), dump.exceptionThread);

    const std::string windowsPath = "C:\\Games\\Launcher\\LauncherLog\\dump\\" + name;
    const std::vector<std::string> args = Lines(WaitForUploader());
    ASSERT_EQ(7u, args.size());
    EXPECT_EQ("--dump_path", args[0]);
    EXPECT_EQ("--oss_key", args[2]);
    EXPECT_EQ("--oss_type", args[4]);
    // The values are enciphered with the test key. Decipher recovers the Windows dump path, the
    // storage key and the storage type.
    EXPECT_EQ(windowsPath, Decipher(args[1]));
    EXPECT_EQ("tool/orvane/pclauncher_dmp/Sandmere/32/20240307/1.0.3.12/" + name, Decipher(args[3]));
    EXPECT_EQ("2", Decipher(args[5]));
    // The cipher text of the one-character type is 32 characters long.
    EXPECT_EQ(32u, args[5].size());
    EXPECT_EQ("cwd=" + m_box.Root() + "/work", args[6]);

    std::string escaped;
    // Doubling each backslash gives the JSON form of the path. A crash records cost 0.
    for (char c : windowsPath) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ("{\"cost\":0,\"filename\":\"" + escaped + "\"}\n", Slurp(m_launcher + "/LauncherLog/dump/" + files[1]));
}

TEST_F(CrashHandlerChildTest, StorageTypeIsTheSameInEveryCrash)
{
    InstallStandIn();
    ASSERT_EQ(128 + SIGSEGV, Crash("crash").exitCode);
    const std::vector<std::string> first = Lines(WaitForUploader());
    // Removing the file makes WaitForUploader wait for the second uploader instead of returning
    // the first one's arguments.
    std::filesystem::remove(m_launcher + "/uploader-args.txt");
    ASSERT_EQ(128 + SIGSEGV, Crash("crash").exitCode);
    const std::vector<std::string> second = Lines(WaitForUploader());
    ASSERT_EQ(7u, first.size());
    ASSERT_EQ(7u, second.size());
    EXPECT_EQ(first[5], second[5]);
    std::string expected;
    CAes aes{std::string(kCrashTestKey)};
    // Encrypting "2" here must give the same text, so the type's cipher text is fixed, while the
    // two dump paths differ.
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
    // Without InstallStandIn there is no program to start, yet the dump and the event are still
    // written.
    EXPECT_FALSE(std::filesystem::exists(m_launcher + "/uploader-args.txt"));
}

TEST_F(CrashHandlerChildTest, WithoutTheKeyTheDumpAndEventStayAndNoUploaderStarts)
{
    InstallStandIn();
    // LAUNCHER_DEBUG_OUTPUT=1 makes the reason for skipping the uploader appear in run.err.
    CChildResult run = Crash("crash-no-key", {"LAUNCHER_DEBUG_OUTPUT=1"});
    EXPECT_EQ(128 + SIGSEGV, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("no uploader started: the setting aes_key is missing")) << run.err;
    const std::vector<std::string> files = DumpFolderFiles();
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ(".dmp", files[0].substr(files[0].size() - 4));
    EXPECT_EQ(files[0] + ".event", files[1]);
    EXPECT_TRUE(CMinidumpReader::ReadFile(m_launcher + "/LauncherLog/dump/" + files[0]).hasException);
    EXPECT_NE(std::string::npos, Slurp(m_launcher + "/LauncherLog/dump/" + files[1]).find("\"filename\""));
    // A started uploader writes its arguments at once; give it the time it takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(std::filesystem::exists(m_launcher + "/uploader-args.txt"));
}

TEST_F(CrashHandlerChildTest, UnderATracerNothingIsWritten)
{
    InstallStandIn();
    CChildResult run = Crash("traced:crash");
    // The debugger gets the signal and lets it end the program as usual.
    EXPECT_EQ(128 + SIGSEGV, run.exitCode);
    // Under a tracer the handler writes nothing, not even the LauncherLog folder.
    EXPECT_FALSE(std::filesystem::exists(m_launcher + "/LauncherLog"));
    // The wait gives a wrongly started uploader time to write its arguments.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(m_launcher + "/uploader-args.txt"));
}
