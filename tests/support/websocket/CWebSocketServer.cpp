/*
 * Puts one route, "/ws", on the test HTTP server that answers a WebSocket opening handshake in the
 * way SetAnswer last chose. The route's handler and SetAnswer share one Answer through a
 * shared_ptr, so a change takes effect on the next request without registering the route again.
 */
#include "websocket/CWebSocketServer.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace testsupport {

CWebSocketServer::CWebSocketServer(bool tls)
    : m_tls(tls), m_answer(std::make_shared<Answer>(Answer::Upgrade)),
      m_server(CTestHttpServer::Options{tls, CTestHttpServer::Certificate::Trusted, {}})
{
    std::shared_ptr<Answer> answer = m_answer;
    m_server.Route("/ws", [answer](const TestHttpRequest& request) {
        if (*answer == Answer::PlainHttp) return TextReply(200, "<html>no websocket here</html>", "text/html");
        TestHttpReply reply;
        reply.status = 101;
        // The 101 carries no Content-Length, and the connection closes after this answer.
        reply.contentLength = false;
        reply.close = true;
        const std::string key =
            *answer == Answer::WrongKey ? "AAAAAAAAAAAAAAAAAAAAAA==" : request.Header("Sec-WebSocket-Key");
        const Answer a = *answer;
        if (a == Answer::OtherUpgrade)
            reply.Header("Upgrade", "h2c");
        else if (a == Answer::TokenList)
            reply.Header("Upgrade", "WebSocket");
        else if (a != Answer::NoUpgrade)
            reply.Header("Upgrade", "websocket");
        if (a == Answer::OtherConnection)
            reply.Header("Connection", "keep-alive");
        else if (a == Answer::TokenList)
            reply.Header("Connection", "keep-alive, upgrade");
        else if (a != Answer::NoConnection)
            reply.Header("Connection", "Upgrade");
        reply.Header("Sec-WebSocket-Accept", AcceptFor(key));
        return reply;
    });
}

void CWebSocketServer::SetAnswer(Answer answer)
{
    *m_answer = answer;
}

std::string CWebSocketServer::Url(const std::string& host) const
{
    return std::string(m_tls ? "wss://" : "ws://") + host + ":" + std::to_string(m_server.Port()) + "/ws";
}

std::string CWebSocketServer::AcceptFor(const std::string& key)
{
    // Appends the fixed GUID of the WebSocket handshake, takes SHA-1 and base64-encodes the
    // 20-byte digest into 28 characters, which the 64-byte buffer holds with its terminator.
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, sizeof(digest));
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
}

} // namespace testsupport
