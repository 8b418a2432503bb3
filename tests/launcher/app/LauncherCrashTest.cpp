#include "support/LauncherTestKit.h"
#include "StringUtil.h"
#include "aes/CAes.h"

#include "../../platform/MinidumpReader.h"

#include <ChildProcess.h>
#include <Win32.h>
#include <Sandbox.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char kCrashEvent[] = "launcher_mainInterface.generate_mini_dump.api";

// Records the command line it was started with, as the uploader would receive it.
const char kUploaderStandIn[] = "#!/bin/sh\n"
                                "out=\"$(dirname \"$0\")/uploader-args.txt\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                "mv \"$out.part\" \"$out\"\n";

// A missing file gives an empty list, so a caller's size assertion fails instead of throwing.
std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Dumps(const std::string& folder)
{
    std::vector<std::string> dumps;
    std::error_code ec;
    // The error_code overload means a missing dump folder yields no dumps rather than an
    // exception, so the count assertion reports it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->path().extension() == ".dmp") dumps.push_back(it->path().string());
    return dumps;
}

// The uploader's values are hex text enciphered with the tests' shared key; this turns one back
// into plain text for comparison.
std::string Decipher(const std::string& hex)
{
    CAes aes{std::string(kLauncherTestAesKey)};
    std::string plain;
    aes.Decrypt(hex, plain);
    return plain;
}

} // namespace

TEST(LauncherCrashTest, FaultLeavesADumpStartsTheUploaderAndTheNextStartPostsTheEvent)
{
    CSandbox box;
    CLauncherFolder folder(box.Root(), "launcher");
    folder.WriteSettings(nullptr);
    // The program named Wrenlow32 in the launcher folder is what the launcher starts after a
    // crash; it needs owner execute permission to run.
    std::ofstream(folder.Dir() + "/Wrenlow32") << kUploaderStandIn;
    fs::permissions(folder.Dir() + "/Wrenlow32", fs::perms::owner_all);
    {
        CBackgroundProcess launcher(folder.Program(), {}, box.Root() + "/crash.out");
        ASSERT_TRUE(WaitUntil([&] { return folder.LogHas("主界面初始化完成，显示主窗口"); }, 60000));
        launcher.Signal(SIGSEGV);
        // The expected status, 128 plus the signal number, shows the process died from the fault
        // rather than exiting normally.
        EXPECT_EQ(128 + SIGSEGV, launcher.WaitForExit(30000));
    }

    const std::vector<std::string> dumps = Dumps(folder.Dir() + "/LauncherLog/dump");
    ASSERT_EQ(1u, dumps.size());
    const std::string& dump = dumps[0];
    const CMinidump minidump = CMinidumpReader::ReadFile(dump);
    ASSERT_TRUE(minidump.hasException);
    EXPECT_EQ(static_cast<uint32_t>(SIGSEGV), minidump.exceptionCode);
    // The name ends in "-<process id>-<thread id>.dmp", the thread that took the fault.
    const std::string name = fs::path(dump).stem().string();
    EXPECT_EQ(std::to_string(minidump.exceptionThread), name.substr(name.find_last_of('-') + 1));
    EXPECT_NE(nullptr, minidump.Thread(minidump.exceptionThread));

    // lldb reads the dump independently of CMinidumpReader, so a dump only this project's reader
    // can parse would fail here.
    const CChildResult lldb =
        RunChild({"/usr/bin/lldb", "--batch", "--no-lldbinit", "-c", dump, "-o", "thread list"}, {}, "", 60000);
    EXPECT_NE(std::string::npos, lldb.out.find("stop reason = signal SIGSEGV")) << lldb.out;
    EXPECT_NE(std::string::npos, lldb.out.find("tid = " + std::to_string(minidump.exceptionThread))) << lldb.out;

    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder.Dir() + "/uploader-args.txt"); }, 10000));
    const std::vector<std::string> args = FileLines(folder.Dir() + "/uploader-args.txt");
    // Three flag and value pairs, each value enciphered.
    ASSERT_EQ(6u, args.size());
    EXPECT_EQ("--dump_path", args[0]);
    EXPECT_EQ(WStringToUtf8(Win32PathFromLinux(dump)), Decipher(args[1]));
    EXPECT_EQ("--oss_key", args[2]);
    EXPECT_NE(std::string::npos, Decipher(args[3]).find(fs::path(dump).filename().string()));
    EXPECT_EQ("--oss_type", args[4]);
    EXPECT_EQ("2", Decipher(args[5]));

    // The next start hands the event the crash left to the event-log service.
    testsupport::CEventCollector collector;
    collector.Start();
    folder.WriteSettings(&collector);
    CBackgroundProcess next(folder.Program(), {}, box.Root() + "/next.out");
    ASSERT_TRUE(WaitForEvents(collector, {kCrashEvent}, 60000));
    const std::optional<CEventPost> crash = FindEvent(EventPosts(collector), kCrashEvent);
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ(WStringToUtf8(Win32PathFromLinux(dump)), crash->extensions["filename"].asString());
    EXPECT_TRUE(crash->extensions["cost"].isIntegral());
    // The ".event" file is removed only after its event has been handed over, so a crash is not
    // reported twice.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dump + ".event"); }, 10000));
}
