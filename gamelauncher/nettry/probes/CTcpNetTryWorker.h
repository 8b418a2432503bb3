#pragma once
#include "probes/CNetTryWorkerBase.h"

// The TCP probe: connects to the address and sends nothing.
class CTcpNetTryWorker : public CNetTryWorkerBase {
public:
    // A new worker for target, owned by the caller.
    static std::unique_ptr<CNetTryWorkerBase> Create(const FNetTryTarget& target, bool silent);

    std::string GetTypeName() const override { return "tcp"; }
    int GetTypeId() const override { return 2; }

protected:
    void SetupCurlOptions() override;
};
