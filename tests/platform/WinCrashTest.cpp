/*
 * Runs the test binary itself as a child with WIN32_CRASH_CHILD set, so each crash scenario from
 * WinCrashChild.cpp happens in its own process. The tests then check what the child left in the
 * sandbox root: filter.txt, thread.txt and crash.dmp. The parameterised test pairs each fault kind
 * with its signal and Windows exception code and reads the dump through CMinidumpReader. Other
 * tests open the dump in lldb, check search mode and check tracer detection.
 */
#include "MinidumpReader.h"
#include "WinCrashChild.h"
#include <ChildProcess.h>
#include <Sandbox.h>
#include <Win32.h>
#include <WinCrash.h>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string CrashTestProgram()
{
    return TestBinaryDir() + "/test_platform";
}

CChildResult RunScenario(const CSandbox& box, const std::string& scenario)
{
    // The child gets only the scenario name and the sandbox root as its crash folder.
    return RunChild({CrashTestProgram()}, {"WIN32_CRASH_CHILD=" + scenario, "WIN32_CRASH_DIR=" + box.Root()}, "",
                    20000);
}

std::string RunLldb(const std::string& dump, const std::vector<std::string>& commands)
{
    // --batch runs the -o commands against the core file and exits; --no-lldbinit keeps user
    // settings out of the output.
    std::vector<std::string> argv = {"/usr/bin/lldb", "--batch", "--no-lldbinit", "-c", dump};
    for (const auto& c : commands) {
        argv.push_back("-o");
        argv.push_back(c);
    }
    return RunChild(argv, {}, "", 60000).out;
}

// One fault kind: the child scenario name, the signal the process dies from, and the Windows
// exception code the filter must report.
struct CFaultCase {
    const char* kind;
    int signo;
    DWORD code;
};

class WinCrashFaultTest : public ::testing::TestWithParam<CFaultCase> {};

} // namespace

TEST_P(WinCrashFaultTest, FilterWritesDumpThatNamesTheSignalAndTheThread)
{
    const CFaultCase& c = GetParam();
    CSandbox box;
    CChildResult run = RunScenario(box, c.kind);
    ASSERT_FALSE(run.timedOut);
    // The filter's EXCEPTION_EXECUTE_HANDLER ends the process by the same signal.
    EXPECT_EQ(128 + c.signo, run.exitCode) << run.err;

    char code[16];
    // Both numbers use lowercase hex without prefix, as AppendHex writes them in the child; for
    // segv the line reads code=c0000005 signal=b.
    std::snprintf(code, sizeof(code), "%x", c.code);
    char signo[16];
    std::snprintf(signo, sizeof(signo), "%x", c.signo);
    EXPECT_EQ(std::string("code=") + code + " signal=" + signo + "\n", Slurp(box.Root() + "/filter.txt"));

    const CMinidump dump = CMinidumpReader::ReadFile(box.Root() + "/crash.dmp");
    const uint32_t crashed = static_cast<uint32_t>(std::stoul(Slurp(box.Root() + "/thread.txt")));
    ASSERT_TRUE(dump.hasException);
    // The dump's exception code is the signal number, while filter.txt holds the Windows code.
    EXPECT_EQ(static_cast<uint32_t>(c.signo), dump.exceptionCode);
    EXPECT_EQ(crashed, dump.exceptionThread);
    EXPECT_EQ(crashed, dump.processId); // the crash came on the main thread
    EXPECT_EQ(9, dump.architecture);
    EXPECT_EQ(0x8201u, dump.platform);
    EXPECT_EQ(0u, dump.systemText.find("Linux "));
    // At least the crashing thread and the waiting thread started by the child.
    ASSERT_GE(dump.threads.size(), 2u);
    const CMinidumpThread* thread = dump.Thread(crashed);
    ASSERT_NE(nullptr, thread);
    // The crashing thread's saved instruction pointer is the exception address, and its stack
    // pointer lies within its captured stack.
    EXPECT_EQ(dump.exceptionRip, thread->rip);
    EXPECT_LE(thread->stackStart, thread->rsp);
    EXPECT_NE(std::string::npos, thread->stack.find(kStackMarker));
    for (const auto& t : dump.threads) {
        EXPECT_NE(0u, t.rip) << "thread " << t.id;
        EXPECT_FALSE(t.stack.empty()) << "thread " << t.id;
        // Each thread's stack must also appear in the memory list, keyed by its start address.
        EXPECT_TRUE(dump.memory.count(t.stackStart)) << "thread " << t.id;
    }
    bool selfFound = false;
    for (const auto& m : dump.modules) {
        if (m.name != CrashTestProgram()) continue;
        selfFound = true;
        EXPECT_EQ(20u, m.buildId.size());
        if (c.signo == SIGABRT) continue; // abort() stops inside the C library
        EXPECT_GE(thread->rip, m.base);
        EXPECT_LT(thread->rip, m.base + m.size);
    }
    EXPECT_TRUE(selfFound);
    // The raw Linux memory map text must list the test program too.
    EXPECT_NE(std::string::npos, dump.linuxMaps.find(CrashTestProgram()));
}

INSTANTIATE_TEST_SUITE_P(Signals, WinCrashFaultTest,
                         ::testing::Values(CFaultCase{"segv", SIGSEGV, EXCEPTION_ACCESS_VIOLATION},
                                           CFaultCase{"bus", SIGBUS, EXCEPTION_IN_PAGE_ERROR},
                                           CFaultCase{"ill", SIGILL, EXCEPTION_ILLEGAL_INSTRUCTION},
                                           CFaultCase{"fpe", SIGFPE, EXCEPTION_INT_DIVIDE_BY_ZERO},
                                           CFaultCase{"abort", SIGABRT, STATUS_FATAL_APP_EXIT}),
                         [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.kind); });

TEST(WinCrashTest, DebuggerOpensDumpWithTheCrashingFunctionOnTop)
{
    CSandbox box;
    ASSERT_EQ(128 + SIGSEGV, RunScenario(box, "segv").exitCode);
    const std::string out = RunLldb(box.Root() + "/crash.dmp", {"thread list", "bt"});
    EXPECT_NE(std::string::npos, out.find("stop reason = signal SIGSEGV")) << out;
    EXPECT_NE(std::string::npos, out.find("frame #0")) << out;
    EXPECT_NE(std::string::npos, out.find("CrashChildFault")) << out;
    // A second thread in the list is the child's waiting thread.
    EXPECT_NE(std::string::npos, out.find("thread #2")) << out;
}

TEST(WinCrashTest, ContinueSearchLeavesTheCrashToTheSystem)
{
    CSandbox box;
    CChildResult run = RunScenario(box, "search:segv");
    EXPECT_EQ(128 + SIGSEGV, run.exitCode);
    EXPECT_TRUE(FileExists(box.Root() + "/filter.txt"));
    // The filter still ran, but in search mode it skips the dump and the default SIGSEGV action
    // ends the process.
    EXPECT_FALSE(FileExists(box.Root() + "/crash.dmp"));
}

TEST(WinCrashTest, TracerIsSeenOnlyWhenAttached)
{
    CSandbox box;
    ASSERT_EQ(0, RunScenario(box, "debugger").exitCode);
    EXPECT_EQ("0", Slurp(box.Root() + "/debugger.txt"));
    // The traced: prefix runs the same check again in a process under a tracer, which must see it.
    ASSERT_EQ(0, RunScenario(box, "traced:debugger").exitCode);
    EXPECT_EQ("1", Slurp(box.Root() + "/debugger.txt"));
}
