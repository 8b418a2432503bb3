#pragma once
#include "CloudAnswer.h"
#include <string>

// What the cloud configuration request reads and changes outside itself: the
// device and system identity for the query, the runtime settings and "default.conf"
// for the values, and the event reporter for a failed request.
class ICloudConfigTarget {
public:
    virtual ~ICloudConfigTarget() = default;
    virtual std::string NewRequestId() = 0; // a new 32-digit GUID text
    virtual std::string DeviceId() = 0;     // udid2
    virtual std::wstring OsVersion() = 0;   // "a.b.c.d"
    // The runtime's game-log folder (under its lock); "" clears it. False when the
    // folder was refused (it leads outside the game folder or holds a control
    // character) and left empty.
    virtual bool SetGameLogFolder(const std::string& folder) = 0;
    virtual void SetGameLogSwitch(int value) = 0;
    // Saves the runtime's redistributable and game-log values into "default.conf".
    virtual void SaveCloudConfig() = 0;
    // The silent diagnosis switch as the number read from the answer, for the runtime
    // and, as its decimal text, for "default.conf".
    virtual void StoreSilentSwitch(int value) = 0;
    // Stores the redistributable values and saves them, under the runtime's cloud values lock.
    virtual void StoreVcRedist(const CVcRedistValues& values) = 0;
    // Posts "launcher_mainInterface.req_cloud_config_failed.api" asynchronously.
    virtual void PostRequestFailed() = 0;
};
