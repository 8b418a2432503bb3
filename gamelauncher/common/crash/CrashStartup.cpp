/*
 * Ties the crash handler into start-up. ArmCrashHandler gathers the identity and publishes the
 * plan before registering the filter. StartPendingCrashEventPosts later forwards earlier crashes'
 * events to the event reporter on a thread of its own.
 */
#include "CrashStartup.h"
#include "CAes.h"
#include "CCrashReportPlan.h"
#include "CProgramSettings.h"
#include "CrashEvents.h"
#include "CrashHandler.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "identity/DeviceIdentity.h"
#include <thread>

bool ArmCrashHandler()
{
    CCrashIdentity identity;
    identity.moduleDir = GetModuleDir();
    identity.version = GetFileVersionString(GetModulePath());
    identity.macAddress = GetMacAddress();
    identity.guid = CreateGuidString();
    identity.aesKey = CProgramSettings::Instance().Get(kAesKeySetting, "");
    const bool prepared = PrepareCrashReport(identity);
    // Registered even when preparation failed; the filter then finds no plan and writes nothing.
    SetUnhandledExceptionFilter(CrashExceptionFilter);
    return prepared;
}

std::wstring CrashDumpFolder()
{
    return GetModuleDir() + L"LauncherLog\\dump";
}

int PostPendingCrashEvents(CCountData& reporter, const std::wstring& dumpFolder)
{
    return ForwardPendingCrashEvents(dumpFolder, [&reporter](const std::string& parameters) {
        // With async false the reporter sends or queues the record before returning, so the file
        // is deleted only after that.
        return reporter.PostLogData_New(false, Utf8ToWString(kCrashEventId), Utf8ToWString(kCrashEventPage),
                                        parameters);
    });
}

void StartPendingCrashEventPosts()
{
    // The filter cannot log; this is the first moment the log runs.
    const CCrashReportPlan* plan = GetCrashReportPlan();
    if (plan && !plan->cipher.HasKey())
        LOG_ERROR("the setting aes_key is missing or invalid: crash dumps are kept in the dump folder but the "
                  "uploader is not started");
    std::thread([] {
        try {
            PostPendingCrashEvents(*CCountData::GetInstance(), CrashDumpFolder());
        } catch (...) {
            LOG_ERROR("the crash events of earlier runs were not posted; they wait for the next run");
        }
    }).detach();
}
