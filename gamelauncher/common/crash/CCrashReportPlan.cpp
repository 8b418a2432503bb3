/*
 * Builds the crash report's plan in normal code and publishes it for the crash filter.
 * PrepareCrashReport checks the folder and clock, then stores the plan's pointer in an atomic that
 * GetCrashReportPlan reads without the lock. Published plans go into a list that is never freed.
 */
#include "CCrashReportPlan.h"
#include "StringUtil.h"
#include <Win32.h>
#include <WinCrashSafe.h>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<const CCrashReportPlan*> g_plan{nullptr};
std::mutex g_planLock;

// Plans stay alive for the whole process: a crash may still read an older one.
std::vector<std::unique_ptr<CCrashReportPlan>>& Plans()
{
    // Allocated and never deleted, so no destructor at exit frees a plan the filter may still
    // read.
    static auto* plans = new std::vector<std::unique_ptr<CCrashReportPlan>>;
    return *plans;
}

std::string EncipherType(const CCrashCipher& cipher)
{
    char hex[64];
    // One input byte is enciphered; without a key EncryptHex writes "", so storageType is then
    // empty.
    return cipher.EncryptHex("2", 1, hex, sizeof(hex)) ? hex : "";
}

} // namespace

CCrashReportPlan::CCrashReportPlan(const CCrashIdentity& identity)
    : dumpFolder(identity.moduleDir + L"LauncherLog\\dump"),
      namePrefix(FormatWString(L"%s\\%s-v%s-%s-%S-", dumpFolder.c_str(), Utf8ToWString(LAUNCHER_GAME_CODE_TEXT).c_str(),
                               identity.version.c_str(), identity.macAddress.c_str(), identity.guid.c_str())),
      version(WStringToUtf8(identity.version)),
      keyPrefix(FormatString("tool/orvane/pclauncher_dmp/%s/%s/", "Sandmere", "32")),
      uploaderPath(identity.moduleDir + L"Wrenlow32.exe"), cipher(identity.aesKey)
{
    storageType = EncipherType(cipher);
}

bool PrepareCrashReport(const CCrashIdentity& identity)
{
    auto plan = std::make_unique<CCrashReportPlan>(identity);
    if (!Win32PrepareCrashFolder(identity.moduleDir.c_str())) return false;
    Win32PrepareCrashClock();
    std::lock_guard<std::mutex> lock(g_planLock);
    g_plan.store(plan.get());
    Plans().push_back(std::move(plan));
    return true;
}

const CCrashReportPlan* GetCrashReportPlan()
{
    return g_plan.load();
}
