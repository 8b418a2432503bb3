#pragma once
#include "probes/CNetTryWorkerBase.h"

// The WebSocket probe: connects (TLS for wss), sends the opening handshake and succeeds only on a 101 whose Sec-WebSocket-Accept answers the key sent.
class CWebsocketNetTryWorker : public CNetTryWorkerBase {
public:
    // A new worker for target, owned by the caller.
    static std::unique_ptr<CNetTryWorkerBase> Create(const FNetTryTarget& target, bool silent);

    std::string GetTypeName() const override { return "websocket"; }
    int GetTypeId() const override { return 5; }

protected:
    void SetupCurlOptions() override;
    int NetTryWork() override;
    void OnTryMeasured() override;

private:
    int m_handshakeStatus = 0;
    double m_handshakeMs = 0;
};
