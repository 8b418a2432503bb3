/*
 * Connects the cloud configuration request to the launcher. Identity calls supply the request id,
 * device id and OS version for the query. Store calls write the answer's values into the
 * CGameCilentRuntime, and the silent switch also goes into the config file. StoreVcRedist writes
 * its fields under the runtime's m_cloudLock, so they change together for any code that takes that
 * lock, and then applies them.
 */
#include "CLauncherCloudTarget.h"
#include "Logger.h"
#include "StringUtil.h"
#include "config/CConfigFile.h"
#include "config/SettingValue.h"
#include "events/CCountData.h"
#include "identity/DeviceIdentity.h"
#include "registry/Udid2.h"
#include "runtime/CGameCilentRuntime.h"
#include <mutex>

namespace {

// A folder name of the answer holding a control byte (a line end above all) would
// carry it into "default.conf".
bool HasControlByte(const std::string& text)
{
    // The bytes are read as unsigned, so UTF-8 bytes at 0x80 and above pass; only ASCII control
    // bytes and DEL are refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

} // namespace

CLauncherCloudTarget::CLauncherCloudTarget(CGameCilentRuntime& runtime, CCountData& reporter)
    : m_runtime(runtime), m_reporter(reporter)
{
}

std::string CLauncherCloudTarget::NewRequestId()
{
    return CreateGuidString();
}

std::string CLauncherCloudTarget::DeviceId()
{
    return WStringToUtf8(GetOrCreateUdid2(L"SOFTWARE\\VEXAORVANE"));
}

std::wstring CLauncherCloudTarget::OsVersion()
{
    return GetOsVersion();
}

bool CLauncherCloudTarget::SetGameLogFolder(const std::string& folder)
{
    if (HasControlByte(folder)) {
        LOG_ERROR("the cloud game-log folder holds control characters; refused");
        // On refusal the shared folder is cleared rather than left holding an earlier value.
        m_runtime.SetSharedText(std::string());
        return false;
    }
    return m_runtime.SetSharedText(folder);
}

void CLauncherCloudTarget::SetGameLogSwitch(int value)
{
    m_runtime.m_gameLogSwitch = value;
}

void CLauncherCloudTarget::SaveCloudConfig()
{
    m_runtime.ApplyCloudConfig();
}

void CLauncherCloudTarget::StoreSilentSwitch(int value)
{
    m_runtime.m_slentSwitch = value;
    // A local CConfigFile stores the switch as decimal text, so the value is kept for later runs
    // as well as set in the runtime.
    CConfigFile store;
    store.SetSlentSwitch(IntToText(value));
}

void CLauncherCloudTarget::StoreVcRedist(const CVcRedistValues& values)
{
    // Held for all the field writes and ApplyCloudConfig, so the five numbers and the address are
    // stored as one change.
    std::lock_guard<std::mutex> lock(m_runtime.m_cloudLock);
    m_runtime.m_vcRedistSwitch = values.switchValue;
    m_runtime.m_vcRedistVersion1 = values.version1;
    m_runtime.m_vcRedistVersion2 = values.version2;
    m_runtime.m_vcRedistVersion3 = values.version3;
    m_runtime.m_vcRedistVersion4 = values.version4;
    m_runtime.m_vcRedistDownloadUrl = Utf8ToWString(values.downloadUrl);
    m_runtime.ApplyCloudConfig();
}

void CLauncherCloudTarget::PostRequestFailed()
{
    // The only failure event; it is posted when the service could not be reached.
    m_reporter.PostLogData_New(true, L"launcher_mainInterface.req_cloud_config_failed.api", L"launcher_mainInterface",
                               "");
}
