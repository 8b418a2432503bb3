/*
 * Checks how the uploader starts: the command-line checks it makes before uploading, its need for
 * a usable aes_key setting, its answer to a null command line and its single-instance rule kept by
 * a named mutex. Each refused start in the case table ends with exit code 0 and creates no queue
 * database. RefusingSandbox points storage at a refusing port, so any upload that does begin fails
 * fast. The single-instance tests keep one uploader busy with CHoldingServer, or take the mutex
 * themselves, before running another.
 */
#include "CUploaderSandbox.h"

#include "WinCodePage.h"
#include "WinError.h"
#include "WinHandle.h"
#include "WinSync.h"
#include "UploaderMain.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

const char kStartDumpName[] =
    "QARTEX-v1.0.3.12-0A1B2C3D4E5F-00112233445566778899AABBCCDDEEFF-20240307-091502-4312-7788.dmp";

// A sandbox whose storage refuses connections, so that any upload fails fast.
struct RefusingSandbox {
    // Members are built in order, sandbox first, and the port is closed first when the box is
    // destroyed.
    CUploaderSandbox sandbox;
    CRefusingPort down;
    RefusingSandbox()
    {
        sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(down.Port()), "S3RVER", "S3RVER", "dumps",
                           "us-east-1");
    }
};

} // namespace

TEST(WrenlowStart, RefusesBadCommandLinesWithTheirTexts)
{
    RefusingSandbox box;
    CUploaderSandbox& sandbox = box.sandbox;
    const std::string dump = sandbox.MakeDump(kStartDumpName, "MDMP");
    const std::string key = CUploaderSandbox::ObjectKey(kStartDumpName);
    // The suffix check minds letter case, so .DMP is refused.
    const std::string upper = sandbox.MakeDump("QARTEX-a.DMP", "MDMP");
    std::filesystem::create_directories(sandbox.DumpDir() + "/folder.dmp");
    const std::string folder = CUploaderSandbox::WindowsPath(sandbox.DumpDir() + "/folder.dmp");
    const std::string text = sandbox.MakeDump("notes.txt", "text");
    const std::string outside = CUploaderSandbox::WindowsPath(sandbox.ProgramDir() + "/LauncherLog/" + kStartDumpName);
    WriteFileBytes(sandbox.ProgramDir() + "/LauncherLog/" + kStartDumpName, "MDMP");
    const std::string traversal = CUploaderSandbox::WindowsPath(sandbox.DumpDir()) + "\\..\\" + kStartDumpName;
    // The no-oss_key case keeps entries 0, 1, 4 and 5 of good, and the expected message shows that
    // entries 2 and 3 are the oss_key pair.
    const std::vector<std::string> good = sandbox.Args(dump, key);
    // A link in the dump folder to a file outside it, and a folder that differs only in letter case.
    std::filesystem::create_symlink(sandbox.ProgramDir() + "/LauncherLog/" + kStartDumpName,
                                    sandbox.DumpDir() + "/QARTEX-link.dmp");
    const std::string link = CUploaderSandbox::WindowsPath(sandbox.DumpDir() + "/QARTEX-link.dmp");
    WriteFileBytes(sandbox.ProgramDir() + "/LauncherLog/DUMP/" + kStartDumpName, "MDMP");
    const std::string otherCase =
        CUploaderSandbox::WindowsPath(sandbox.ProgramDir() + "/LauncherLog/DUMP/" + kStartDumpName);

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {"no oss_key", {good[0], good[1], good[4], good[5]}, "", "错误: 必需参数 --oss_key 缺失\n参数解析失败"},
        {"nothing", {}, "", "错误: 必需参数 --dump_path 缺失\n错误: 必需参数 --oss_key 缺失\n参数解析失败"},
        {"unknown option and no dump_path",
         {"--verbose", good[2], good[3]},
         "",
         "警告: 未知参数 --verbose\n错误: 必需参数 --dump_path 缺失\n参数解析失败"},
        {"missing dump", sandbox.Args(CUploaderSandbox::WindowsPath(sandbox.DumpDir()) + "\\gone.dmp", key),
         "当前Dump文件不存在", ""},
        {"value not enciphered", {"--dump_path", dump, "--oss_key", key}, "当前Dump文件不存在", ""},
        {"upper-case suffix", sandbox.Args(upper, key), "非dmp文件不上传", ""},
        {"folder", sandbox.Args(folder, key), "当前Dump文件不存在", ""},
        {"other suffix", sandbox.Args(text, key), "非dmp文件不上传", ""},
        {"outside the dump folder", sandbox.Args(outside, key), "Dump文件不在dump目录中，不上传", ""},
        {"traversal", sandbox.Args(traversal, key), "Dump文件不在dump目录中，不上传", ""},
        {"link to a file outside", sandbox.Args(link, CUploaderSandbox::ObjectKey("QARTEX-link.dmp")),
         "Dump文件不在dump目录中，不上传", ""},
        {"folder in another letter case", sandbox.Args(otherCase, key), "Dump文件不在dump目录中，不上传", ""},
        {"foreign object key", sandbox.Args(dump, "other/" + std::string(kStartDumpName)), "oss_key格式不正确，不上传",
         ""},
        {"key of another dump", sandbox.Args(dump, CUploaderSandbox::ObjectKey("QARTEX-other.dmp")),
         "oss_key格式不正确，不上传", ""},
    };
    // The unenciphered case passes the plain path and key, which the uploader reports as a missing
    // dump.
    for (const auto& c : cases) {
        const RunResult run = sandbox.Run(c.args);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_FALSE(PathExists(sandbox.QueuePath())) << c.what << ": nothing is queued";
    }
}

TEST(WrenlowStart, RefusesToRunWithoutAUsableKeySetting)
{
    RefusingSandbox box;
    CUploaderSandbox& sandbox = box.sandbox;
    const std::string dump = sandbox.MakeDump(kStartDumpName, "MDMP");
    const std::vector<std::string> args = sandbox.Args(dump, CUploaderSandbox::ObjectKey(kStartDumpName));
    // Keys of 0, 15 and 17 characters each get the same message with nothing on stdout.
    for (const std::string bad : {"", "fifteen-chars!!", "seventeen-chars!!"}) {
        sandbox.SetSetting("aes_key", bad);
        const RunResult run = sandbox.Run(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "配置文件中的aes_key无效");
    }
    // With no settings file at all the same message appears, and no queue is created.
    std::filesystem::remove(sandbox.ProgramDir() + "/settings.ini");
    const RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "配置文件中的aes_key无效");
    EXPECT_FALSE(PathExists(sandbox.QueuePath()));
}

TEST(WrenlowStart, ANullCommandLineEndsWithZero)
{
    EXPECT_EQ(UploaderMain(nullptr), 0);
}

TEST(WrenlowStart, ASecondUploaderOfTheSameLauncherExitsAtOnce)
{
    CUploaderSandbox sandbox;
    // The holding server keeps the first uploader's PUT unanswered until Release, so that process
    // stays running.
    CHoldingServer holding;
    sandbox.SetProfile(2, "http://127.0.0.1:" + std::to_string(holding.Port()), "S3RVER", "S3RVER", "dumps",
                       "us-east-1");
    const std::string dump = sandbox.MakeDump(kStartDumpName, "MDMP");
    const std::vector<std::string> args = sandbox.Args(dump, CUploaderSandbox::ObjectKey(kStartDumpName));

    // The first one is held in its upload until the second has run.
    CTempDir io;
    const pid_t first = StartProgram(sandbox.ProgramDir() + "/Wrenlow32", args, io.Path());
    // Waits up to 30 seconds for the first uploader's whole request body.
    ASSERT_TRUE(holding.WaitHolding(30000)) << "the first uploader did not send its dump";

    const RunResult second = sandbox.Run(args);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out, "程序已在运行，退出...\n");
    EXPECT_EQ(second.err, "");
    int status = 0;
    // WNOHANG returns 0 while the child still runs, so both uploaders overlapped.
    EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first one was still uploading meanwhile";

    holding.Release();
    const RunResult firstRun = WaitProgram(first, io.Path());
    // After Release the first uploader finishes its upload, ends with 1 and leaves the queue
    // empty.
    EXPECT_EQ(firstRun.exitCode, 1) << firstRun.out << firstRun.err;
    EXPECT_NE(firstRun.out.find("OssTool::putObject success, ETag:\"held\""), std::string::npos) << firstRun.out;
    EXPECT_TRUE(sandbox.QueueRows().empty());
}

TEST(WrenlowStart, OneUploaderPerLauncherProcess)
{
    RefusingSandbox box;
    CUploaderSandbox& sandbox = box.sandbox;
    const std::string dump = sandbox.MakeDump(kStartDumpName, "MDMP");
    const std::vector<std::string> args = sandbox.Args(dump, CUploaderSandbox::ObjectKey(kStartDumpName));

    // The mutex of this process's uploaders is taken...
    const std::wstring name = L"Wrenlow" + std::to_wstring(getpid());
    HANDLE held = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(held, nullptr);
    // ERROR_ALREADY_EXISTS would mean the mutex was not created here, and this test would then
    // prove nothing.
    ASSERT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

    RunResult run = sandbox.Run(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "程序已在运行，退出...\n");
    EXPECT_FALSE(PathExists(sandbox.QueuePath()));

    // ...while an uploader started by another process runs.
    run = sandbox.Run(args, true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "dump文件发送失败");
    EXPECT_EQ(sandbox.QueueRows().size(), 1u);

    // Once the mutex is released and closed, a direct run goes through and queues a second row.
    ReleaseMutex(held);
    CloseHandle(held);
    run = sandbox.Run(args);
    EXPECT_EQ(run.err, "dump文件发送失败") << "the mutex is free again";
    EXPECT_EQ(sandbox.QueueRows().size(), 2u);
}
