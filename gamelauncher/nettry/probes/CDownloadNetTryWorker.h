#pragma once
#include "probes/CNetTryWorkerBase.h"

// The download probe: fetches the address (http or https only) into "NetTry\\" beside the
// program, within the caps of SetNetTryDownloadLimits.
class CDownloadNetTryWorker : public CNetTryWorkerBase {
public:
    // A new worker for target, owned by the caller.
    static std::unique_ptr<CNetTryWorkerBase> Create(const FNetTryTarget& target, bool silent);

    std::string GetTypeName() const override { return "download"; }
    int GetTypeId() const override { return 6; }

protected:
    void SetupCurlOptions() override;
    int NetTryWork() override;
};

// The download probe's caps, 64 MiB and 60 s unless set: an answer announced larger is
// refused and a transfer that lasts longer is cut off; both count as a failed probe.
// Any thread; later probes use them.
void SetNetTryDownloadLimits(long long maxBytes, long maxSeconds);
// The file a download probe of address writes (folder "NetTry" of the program's folder).
std::wstring NetTryDownloadPath(const std::string& address, bool silent);
