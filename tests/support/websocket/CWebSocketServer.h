#pragma once

#include <memory>
#include <string>

#include "https/CTestHttpServer.h"

namespace testsupport {

// A WebSocket server for handshake probes on the loopback test server (TLS for wss,
// plain for ws): requests for "/ws" get the opening handshake's answer in the chosen
// way, after which the connection closes. Every request is logged by the server.
class CWebSocketServer {
public:
    enum class Answer {
        Upgrade,   // 101 with the Sec-WebSocket-Accept of the request's key
        WrongKey,  // 101 with an accept value of another key
        PlainHttp, // 200 with a page, as a server that speaks no WebSocket answers
        // 101 with the right accept value, but:
        NoUpgrade,       // without an Upgrade header
        OtherUpgrade,    // "Upgrade: h2c"
        NoConnection,    // without a Connection header
        OtherConnection, // "Connection: keep-alive"
        TokenList,       // (accepted) "Upgrade: WebSocket", "Connection: keep-alive, upgrade"
    };

    explicit CWebSocketServer(bool tls);
    void Start() { m_server.Start(); }
    void Stop() { m_server.Stop(); }
    void SetAnswer(Answer answer);
    // "ws://127.0.0.1:PORT/ws" or "wss://..." (with host instead of 127.0.0.1 when given).
    std::string Url(const std::string& host = "127.0.0.1") const;
    CTestHttpServer& Server() { return m_server; }

    // The Sec-WebSocket-Accept value for key.
    static std::string AcceptFor(const std::string& key);

private:
    bool m_tls;
    std::shared_ptr<Answer> m_answer;
    CTestHttpServer m_server;
};

} // namespace testsupport
