#pragma once
#include "ICloudConfigTarget.h"

class CCountData;
class CGameCilentRuntime;

// The cloud configuration's real surroundings: the machine's identity for the query,
// the runtime settings and "default.conf" for the values, the event reporter for the
// failure event. Both objects must outlive the target; the request's thread owns it.
class CLauncherCloudTarget : public ICloudConfigTarget {
public:
    CLauncherCloudTarget(CGameCilentRuntime& runtime, CCountData& reporter);

    std::string NewRequestId() override;
    std::string DeviceId() override;
    std::wstring OsVersion() override;
    bool SetGameLogFolder(const std::string& folder) override;
    void SetGameLogSwitch(int value) override;
    void SaveCloudConfig() override;
    void StoreSilentSwitch(int value) override;
    void StoreVcRedist(const CVcRedistValues& values) override;
    void PostRequestFailed() override;

private:
    CGameCilentRuntime& m_runtime;
    CCountData& m_reporter;
};
