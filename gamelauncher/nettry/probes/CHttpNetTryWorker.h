#pragma once
#include "probes/CNetTryWorkerBase.h"

// The HTTP probe: a request without a body (HEAD) to the address, http or https only, certificates verified.
class CHttpNetTryWorker : public CNetTryWorkerBase {
public:
    // A new worker for target, owned by the caller.
    static std::unique_ptr<CNetTryWorkerBase> Create(const FNetTryTarget& target, bool silent);

    std::string GetTypeName() const override { return "http"; }
    int GetTypeId() const override { return 1; }

protected:
    void SetupCurlOptions() override;
};
