#pragma once
#include "probes/CNetTryWorkerBase.h"

// The UDP probe: resolves the address and connects a datagram socket to it; nothing is sent.
class CUdpNetTryWorker : public CNetTryWorkerBase {
public:
    // A new worker for target, owned by the caller.
    static std::unique_ptr<CNetTryWorkerBase> Create(const FNetTryTarget& target, bool silent);

    std::string GetTypeName() const override { return "udp"; }
    int GetTypeId() const override { return 3; }

protected:
    void SetupCurlOptions() override;

private:
    static curl_socket_t OpenDatagramSocket(void* clientp, curlsocktype purpose, struct curl_sockaddr* address);
};
