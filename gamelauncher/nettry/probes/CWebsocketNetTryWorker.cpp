/*
 * Implements the WebSocket probe as two stages on one libcurl handle. First libcurl, in
 * connect-only mode, opens the connection (with TLS for wss) to the address translated to http or
 * https. Then NetTryWork sends the opening handshake itself and checks the server's answer. Socket
 * waits poll in 100 ms slices so that both the stop flag and a deadline apply. After a success,
 * OnTryMeasured folds the handshake's time and status into the measurements the base class
 * reports.
 */
#include "probes/CWebsocketNetTryWorker.h"

#include "Logger.h"
#include "http/HttpResult.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

const char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr int kHandshakeTimeoutMs = 6000; // as long as the low-speed abort allows a stalled answer
// The limit on the answer head gathered before the blank line; a longer head fails the probe as a
// weird reply. The check comes before each 1024-byte read, so up to 16384 + 1024 bytes may be
// buffered.
constexpr size_t kMaxAnswerBytes = 16384;

std::string Base64(const unsigned char* bytes, size_t length)
{
    // EVP_EncodeBlock writes 4 characters for every 3 bytes, padding included, plus a closing NUL,
    // hence the extra byte that resize then drops. 16 bytes give 24 characters, and a 20-byte
    // SHA-1 digest gives 28.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes, static_cast<int>(length));
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return text;
}

// The libcurl address of a WebSocket address: ws becomes http and wss https; a bare
// host is taken as ws. Any other scheme is left for the transport rules to refuse.
std::string TransportUrl(const std::string& address)
{
    if (strncasecmp(address.c_str(), "ws://", 5) == 0) return "http://" + address.substr(5);
    if (strncasecmp(address.c_str(), "wss://", 6) == 0) return "https://" + address.substr(6);
    return address;
}

// "host[:port]" and "/path?query" of an address.
void SplitAddress(const std::string& address, std::string& hostPort, std::string& path)
{
    size_t start = address.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t slash = address.find_first_of("/?#", start);
    hostPort = address.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    path = slash == std::string::npos ? "/" : address.substr(slash);
    const size_t hash = path.find('#');
    if (hash != std::string::npos) path.resize(hash);
    if (path.empty() || path[0] != '/') path.insert(0, "/");
}

bool WaitSocket(curl_socket_t socket, short events, int timeoutMs)
{
    pollfd entry = {socket, events, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The result is clamped at 0 so that a passed deadline never becomes a negative poll timeout,
    // which poll treats as waiting without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The value of header name in the answer head (names compared without case); "" when absent.
std::string HeaderValue(const std::string& head, const char* name)
{
    // The search starts after the first CRLF, so the status line is never read as a header.
    // Because head ends with CRLF, the last header is found as well.
    size_t line = head.find("\r\n");
    const size_t nameLength = strlen(name);
    while (line != std::string::npos && line + 2 < head.size()) {
        const size_t begin = line + 2;
        const size_t end = head.find("\r\n", begin);
        const std::string text = head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The name must be followed directly by ':'. For example, "upgrade:  websocket " matches
        // Upgrade and yields "websocket" once spaces and tabs are trimmed.
        if (text.size() > nameLength && text[nameLength] == ':' && strncasecmp(text.c_str(), name, nameLength) == 0) {
            size_t from = nameLength + 1, to = text.size();
            while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
            while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
            return text.substr(from, to - from);
        }
        line = end;
    }
    return "";
}

// Whether the comma-separated header value holds token (compared without case).
bool HasToken(const std::string& value, const char* token)
{
    size_t from = 0;
    // Using <= lets an empty element after a trailing comma be examined. For example, "keep-alive,
    // Upgrade" returns true on its second element.
    while (from <= value.size()) {
        size_t to = value.find(',', from);
        if (to == std::string::npos) to = value.size();
        size_t begin = from, end = to;
        while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
        while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
        if (end - begin == strlen(token) && strncasecmp(value.c_str() + begin, token, end - begin) == 0) return true;
        from = to + 1;
    }
    return false;
}

// The server's opening handshake as a client must check it: 101, "Upgrade: websocket",
// a Connection header with the token "Upgrade", and the accept value of our key.
bool HandshakeAccepted(const std::string& head, int status, const std::string& accept)
{
    // Upgrade is compared as a whole value, Connection token by token, and the accept value
    // exactly, with case.
    return status == 101 && strcasecmp(HeaderValue(head, "Upgrade").c_str(), "websocket") == 0 &&
           HasToken(HeaderValue(head, "Connection"), "Upgrade") && HeaderValue(head, "Sec-WebSocket-Accept") == accept;
}

} // namespace

std::unique_ptr<CNetTryWorkerBase> CWebsocketNetTryWorker::Create(const FNetTryTarget& target, bool silent)
{
    auto worker = std::make_unique<CWebsocketNetTryWorker>();
    worker->Setup(target, silent);
    return worker;
}

void CWebsocketNetTryWorker::SetupCurlOptions()
{
    const std::string url = TransportUrl(m_address);
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // libcurl only opens the connection (and its TLS); the handshake is ours.
    curl_easy_setopt(m_curl, CURLOPT_CONNECT_ONLY, 1L);
    // The transport rules get the translated http or https address, the same one set as
    // CURLOPT_URL, instead of the ws form kept in m_address.
    CurlTransferBounds bounds = ProbeBounds();
    bounds.connectOnly = true;
    m_transport.Apply(m_curl, url, bounds);
    curl_easy_setopt(m_curl, CURLOPT_DEFAULT_PROTOCOL, "http");
}

int CWebsocketNetTryWorker::NetTryWork()
{
    // This base transfer only connects; if it fails, the probe ends with libcurl's code.
    const int connected = CNetTryWorkerBase::NetTryWork();
    if (connected != CURLE_OK) return connected;
    const auto started = std::chrono::steady_clock::now();
    // Never longer than the transport lets any transfer stall.
    const long stallMs = GetCurlTransportSettings().lowSpeedSeconds * 1000;
    const auto deadline = started + std::chrono::milliseconds(std::min<long>(kHandshakeTimeoutMs, stallMs));
    curl_socket_t socket = CURL_SOCKET_BAD;
    // The socket is needed only for poll. curl_easy_send and curl_easy_recv still do the I/O, so
    // libcurl handles TLS for wss.
    if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return CURLE_COULDNT_CONNECT;

    // The waits for the socket look at the diagnosis's stop every tenth of a second.
    auto wait = [&](short events) -> CURLcode {
        for (;;) {
            // The stop flag is checked before each slice, so a stop ends the wait within about 100
            // ms with the abort code.
            if (m_stop && m_stop->load()) return CURLE_ABORTED_BY_CALLBACK;
            const int left = RemainingMs(deadline);
            if (left <= 0) {
                LOG_ERROR(
                    "WebSocket handshake with " + UrlForLog(m_address) + " failed: no answer within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - started).count()) +
                    " ms");
                return CURLE_OPERATION_TIMEDOUT;
            }
            if (WaitSocket(socket, events, std::min(left, 100))) return CURLE_OK;
        }
    };
    unsigned char nonce[16] = {};
    // The key is 16 random bytes, Base64-encoded to 24 characters. If the random source fails, the
    // probe ends as an init failure.
    if (RAND_bytes(nonce, sizeof(nonce)) != 1) return CURLE_FAILED_INIT;
    const std::string key = Base64(nonce, sizeof(nonce));
    std::string hostPort, path;
    SplitAddress(m_address, hostPort, path);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                                "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    size_t sent = 0;
    while (sent < request.size()) {
        size_t now = 0;
        const CURLcode rc = curl_easy_send(m_curl, request.data() + sent, request.size() - sent, &now);
        // CURLE_AGAIN means the socket cannot take data yet, so the loop waits for writability and
        // resends the unsent rest. Partial sends advance sent by the count actually written.
        if (rc == CURLE_AGAIN) {
            const CURLcode ready = wait(POLLOUT);
            if (ready != CURLE_OK) return ready;
            continue;
        }
        if (rc != CURLE_OK) return rc;
        sent += now;
    }

    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
        if (answer.size() > kMaxAnswerBytes) return CURLE_WEIRD_SERVER_REPLY;
        char buffer[1024];
        size_t got = 0;
        const CURLcode rc = curl_easy_recv(m_curl, buffer, sizeof(buffer), &got);
        if (rc == CURLE_AGAIN) {
            const CURLcode ready = wait(POLLIN);
            if (ready != CURLE_OK) return ready;
            continue;
        }
        if (rc != CURLE_OK) return rc;
        // A read of zero bytes with CURLE_OK means the server closed the connection before
        // finishing the head.
        if (got == 0) return CURLE_GOT_NOTHING;
        answer.append(buffer, got);
    }
    // Measured from just after libcurl's connect to the end of the head, so it covers sending the
    // request and waiting for the answer.
    m_handshakeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // head keeps the last header's CRLF but not the blank line, which is the form HeaderValue
    // expects.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    int status = 0;
    // Only an HTTP/1.1 status line is read. "HTTP/1.1 101 Switching Protocols" gives 101; any
    // other start leaves 0, which HandshakeAccepted refuses.
    if (head.compare(0, 9, "HTTP/1.1 ") == 0 && head.size() >= 12) status = atoi(head.substr(9, 3).c_str());
    m_handshakeStatus = status;

    // The expected accept value is the Base64 form of the SHA-1 of the key sent, followed by the
    // protocol's fixed constant.
    const std::string expected = key + kAcceptGuid;
    unsigned char digest[SHA_DIGEST_LENGTH] = {};
    SHA1(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), digest);
    if (!HandshakeAccepted(head, status, Base64(digest, sizeof(digest)))) return CURLE_WEIRD_SERVER_REPLY;
    return CURLE_OK;
}

void CWebsocketNetTryWorker::OnTryMeasured()
{
    // libcurl saw only the connection; the answer and its time are the handshake's.
    m_responseCode = m_handshakeStatus;
    // SetupTryResult calls this only after a success, so the total becomes libcurl's connect-only
    // total plus the handshake. For example, 80 ms plus 40 ms reports 120 ms, with response code
    // 101.
    m_totalMs += m_handshakeMs;
}
