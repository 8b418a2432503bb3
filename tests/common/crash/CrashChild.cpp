#include "CrashChild.h"
#include "CProgramSettings.h"
#include "CAes.h"
#include "StringUtil.h"
#include "crash/CCrashReportPlan.h"
#include "crash/CrashHandler.h"
#include "crash/CrashStartup.h"
#include <FixedClock.h>
#include <Win32.h>
#include <WinAdapters.h>
#include <WinModule.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ChildProcess.h>
#include <thread>
#include <unistd.h>

const char* const kCrashTestKey = "K3y-0f-th3-T3sts";
const wchar_t* const kCrashTestGuid = L"0123456789ABCDEF0123456789ABCDEF";
const wchar_t* const kCrashTestMac = L"0A1B2C3D4E5F";

namespace {

// The fault is meant: the sanitizers must not stop it first.
__attribute__((noinline, no_sanitize("undefined", "address"))) void LauncherCrashFault()
{
    volatile int* target = reinterpret_cast<volatile int*>(std::strtoul("16", nullptr, 10));
    *target = 1;
}

void RunCrash(bool withKey)
{
    const std::wstring moduleDir = Utf8ToWString(std::getenv("LAUNCHER_CRASH_MODULE_DIR"));
    static std::shared_ptr<CFixedClock> clock = CFixedClock::Install(2024, 3, 7, 9, 15, 2, 0, 3600);
    CProgramSettings::Instance().Set(kAesKeySetting, withKey ? kCrashTestKey : "");
    CCrashIdentity identity;
    identity.moduleDir = moduleDir;
    identity.version = L"1.0.3.12";
    identity.macAddress = kCrashTestMac;
    identity.guid = WStringToUtf8(kCrashTestGuid);
    identity.aesKey = CProgramSettings::Instance().Get(kAesKeySetting, "");
    if (!PrepareCrashReport(identity)) _exit(4);
    // Before the filter stands the system's default, as in a launcher built without sanitizers.
    signal(SIGSEGV, SIG_DFL);
    SetUnhandledExceptionFilter(CrashExceptionFilter);
    LauncherCrashFault();
    _exit(3);
}

// The launcher's own start: its program file in the launcher folder (the test program
// under that name, so that it carries the build's version), the settings beside it,
// the machine's adapter, and the handler armed as the entry arms it.
void RunArmedCrash(bool onWorker)
{
    const char* program = std::getenv("LAUNCHER_CRASH_PROGRAM");
    Win32SetModulePath(Utf8ToWString(program ? program : ""));
    static std::shared_ptr<CFixedClock> clock = CFixedClock::Install(2024, 3, 7, 9, 15, 2, 0, 3600);
    Win32SetAdapterSource([] {
        Win32AdapterFact eth;
        eth.name = "eth0";
        eth.address = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
        return std::vector<Win32AdapterFact>{eth};
    });
    signal(SIGSEGV, SIG_DFL);
    if (!ArmCrashHandler()) _exit(4);
    if (onWorker) {
        std::thread(LauncherCrashFault).join();
    } else {
        LauncherCrashFault();
    }
    _exit(3);
}

struct CChildEntry {
    CChildEntry()
    {
        const char* scenario = std::getenv("LAUNCHER_CRASH_CHILD");
        if (!scenario) return;
        RunLauncherCrashScenario(scenario);
        _exit(0);
    }
} g_childEntry;

} // namespace

void RunLauncherCrashScenario(const std::string& scenario)
{
    if (scenario.compare(0, 7, "traced:") == 0)
        _exit(RunTracedChild([&scenario] { RunLauncherCrashScenario(scenario.substr(7)); }));
    if (scenario == "crash") RunCrash(true);
    if (scenario == "crash-no-key") RunCrash(false);
    if (scenario == "armed") RunArmedCrash(false);
    if (scenario == "armed-worker") RunArmedCrash(true);
}
