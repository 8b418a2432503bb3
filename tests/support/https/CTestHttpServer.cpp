/*
 * Runs a loopback HTTP/1.1 server, plain or TLS, whose replies tests choose. Start binds a
 * kernel-chosen port and launches AcceptLoop, which gives each accepted socket its own thread
 * running Serve. Serve parses requests, records them, takes a reply from Answer and writes it
 * through SendReply, which can delay, throttle, cut or stall it. Answer prefers a queued scripted
 * reply, then a route, then the fallback, and otherwise gives 404. One mutex guards the shared
 * state, and m_changed wakes WaitForRequests and Wait on new requests or on Stop, which unblocks
 * and joins every thread.
 */
#include "https/CTestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "https/CTestCertificateAuthority.h"

namespace testsupport {

namespace {

// Upper bound on buffered bytes while looking for a line end; ReadLine fails once the buffer
// exceeds it with no CRLF.
constexpr size_t kMaxHead = 64 * 1024;

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool HasHeader(const TestHeaderList& headers, const char* name)
{
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return true;
    return false;
}

// The certificate and key are read from PEM text in memory; the context keeps its own references,
// so the local copies are freed on both paths.
SSL_CTX* MakeContext(const TestCertificate& cert)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("test server: SSL_CTX_new failed");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    BIO* certBio = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
    X509* x509 = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    bool ok = x509 && key && SSL_CTX_use_certificate(ctx, x509) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    X509_free(x509);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: loading the certificate failed");
    }
    return ctx;
}

} // namespace

// One accepted socket, plain or TLS, with a read buffer.
class CTestHttpServer::Connection {
public:
    Connection(int fd, SSL_CTX* ctx) : m_fd(fd)
    {
        if (ctx) {
            m_ssl = SSL_new(ctx);
            SSL_set_fd(m_ssl, fd);
        }
    }
    ~Connection()
    {
        if (m_ssl) {
            // close_notify is sent only when no read or write failed and SetAbrupt was not called,
            // so a cut reply reaches a TLS client as a truncated stream.
            if (m_cleanClose) SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }
    bool Handshake() { return !m_ssl || SSL_accept(m_ssl) == 1; }
    void SetAbrupt() { m_cleanClose = false; }

    bool Write(const char* data, size_t size)
    {
        while (size > 0) {
            long n;
            if (m_ssl) {
                // SSL_write takes an int length, so each call is limited to 1 MiB; partial counts
                // advance the loop.
                n = SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            } else {
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE on plain sockets.
                n = send(m_fd, data, size, MSG_NOSIGNAL);
            }
            if (n <= 0) {
                m_cleanClose = false;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }

    // Reads more bytes into the buffer; false at end of stream or on error.
    bool Fill()
    {
        char buf[16384];
        long n = m_ssl ? SSL_read(m_ssl, buf, sizeof buf) : recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            m_cleanClose = false;
            return false;
        }
        m_buffer.append(buf, static_cast<size_t>(n));
        return true;
    }
    bool ReadLine(std::string* line)
    {
        size_t pos;
        while ((pos = m_buffer.find("\r\n")) == std::string::npos) {
            // Returns false at end of stream or when more than kMaxHead bytes arrive with no CRLF.
            if (m_buffer.size() > kMaxHead || !Fill()) return false;
        }
        *line = m_buffer.substr(0, pos);
        m_buffer.erase(0, pos + 2);
        return true;
    }
    bool ReadExact(size_t size, std::string* out)
    {
        while (m_buffer.size() < size)
            if (!Fill()) return false;
        // Appends rather than replaces, so chunked bodies accumulate in one string.
        out->append(m_buffer, 0, size);
        m_buffer.erase(0, size);
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_cleanClose = true;
    std::string m_buffer;
};

CTestHttpServer::CTestHttpServer() : CTestHttpServer(Options()) {}

CTestHttpServer::CTestHttpServer(Options options) : m_options(std::move(options)) {}

CTestHttpServer::~CTestHttpServer()
{
    Stop();
    // The context outlives Stop, so a restart reuses the certificate issued by the first Start.
    if (m_sslContext) SSL_CTX_free(static_cast<SSL_CTX*>(m_sslContext));
}

const std::string& CTestHttpServer::CaFile()
{
    return CTestCertificateAuthority::Trusted().CaFile();
}

void CTestHttpServer::Start()
{
    // TLS writes to a socket the client has closed must fail, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    // The certificate is issued only on the first Start. The Trusted and Untrusted cases name
    // localhost, both loopback addresses and hostNames, while WrongHost names only
    // wrong-host.invalid, so host checks fail.
    if (m_options.tls && !m_sslContext) {
        std::vector<std::string> names{"localhost", "127.0.0.1", "::1"};
        names.insert(names.end(), m_options.hostNames.begin(), m_options.hostNames.end());
        TestCertificate cert;
        switch (m_options.certificate) {
        case Certificate::Trusted:
            cert = CTestCertificateAuthority::Trusted().Issue(names);
            break;
        case Certificate::WrongHost:
            cert = CTestCertificateAuthority::Trusted().Issue({"wrong-host.invalid"});
            break;
        case Certificate::Untrusted:
            cert = CTestCertificateAuthority::Untrusted().Issue(names);
            break;
        }
        m_sslContext = MakeContext(cert);
    }
    // Close-on-exec keeps the socket out of spawned processes.
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("test server: socket failed");
    int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(m_listenFd, 64) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(m_listenFd);
        m_listenFd = -1;
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(addr.sin_port);
    // Stop writes to this pipe to wake the accept thread out of its blocking poll.
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe failed");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_started = true;
        m_stopping = false;
    }
    m_acceptThread = std::thread(&CTestHttpServer::AcceptLoop, this);
}

void CTestHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_started) return;
        m_started = false;
        m_stopping = true;
        for (int fd : m_clientFds) shutdown(fd, SHUT_RDWR);
    }
    // Wakes waiters, so delays in SendReply end early and Wait(-1) returns.
    m_changed.notify_all();
    char c = 0;
    if (write(m_wakePipe[1], &c, 1) < 0) {}
    if (m_acceptThread.joinable()) m_acceptThread.join();
    // Threads are swapped out and joined without the lock, since each Serve takes the lock at its
    // end to remove its socket.
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int fd : m_clientFds) shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
    m_listenFd = m_wakePipe[0] = m_wakePipe[1] = -1;
}

std::string CTestHttpServer::Url(const std::string& path) const
{
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string CTestHttpServer::ConnectTo(const std::string& host, int port) const
{
    return host + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(m_port);
}

// Routes match the path without its query string; a second call for the same path replaces the
// handler.
void CTestHttpServer::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[path] = std::move(handler);
}

void CTestHttpServer::ServeContent(const std::string& path, std::string content)
{
    // The content is held in a shared pointer so every copy of the handler uses the same string.
    auto shared = std::make_shared<const std::string>(std::move(content));
    Route(path, [shared](const TestHttpRequest& request) { return ContentReply(request, *shared); });
}

// Scripted replies are appended to the path's queue, and each is sent once, in order, ahead of any
// route.
void CTestHttpServer::Script(const std::string& path, std::vector<TestHttpReply> replies)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto& queue = m_scripts[path];
    for (auto& r : replies) queue.push_back(std::move(r));
}

void CTestHttpServer::SetFallback(Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_fallback = std::move(handler);
}

std::vector<TestHttpRequest> CTestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::vector<TestHttpRequest> CTestHttpServer::Requests(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<TestHttpRequest> out;
    for (const auto& r : m_requests)
        if (r.path == path) out.push_back(r);
    return out;
}

void CTestHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

// Counts every request recorded since construction or the last ClearRequests; returns false if
// fewer than count have arrived when the time runs out.
bool CTestHttpServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

int CTestHttpServer::ConnectionCount() const
{
    // Incremented for each accepted connection and never lowered in this code, so it counts
    // connections opened, not connections currently open.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connections;
}

// Returns true when ms passed without Stop and false as soon as Stop begins; a negative ms waits
// only for Stop and returns false.
bool CTestHttpServer::Wait(int ms)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (ms < 0) {
        m_changed.wait(guard, [&] { return m_stopping; });
        return false;
    }
    return !m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

void CTestHttpServer::AcceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // Poll errors such as interruption are retried; any event on the wake pipe ends the loop.
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        // Disabling the Nagle delay makes the one-byte writes of a paced head leave at once.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> guard(m_lock);
        // Checked under the lock that Stop takes first, so no socket is added after Stop has shut
        // the others down.
        if (m_stopping) {
            close(fd);
            return;
        }
        ++m_connections;
        m_clientFds.push_back(fd);
        m_threads.emplace_back(&CTestHttpServer::Serve, this, fd);
    }
}

TestHttpReply CTestHttpServer::Answer(const TestHttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A scripted reply is used only while the path's queue is non-empty; once it drains,
        // routes answer again.
        auto script = m_scripts.find(request.path);
        if (script != m_scripts.end() && !script->second.empty()) {
            TestHttpReply reply = std::move(script->second.front());
            script->second.pop_front();
            return reply;
        }
        auto route = m_routes.find(request.path);
        if (route != m_routes.end())
            handler = route->second;
        else
            handler = m_fallback;
    }
    // The handler runs outside the lock, so it may call the server's own locking methods.
    if (!handler) return TextReply(404, "not found\n");
    return handler(request);
}

void CTestHttpServer::Serve(int fd)
{
    {
        // Scoped so the TLS session is shut down and freed before the descriptor is closed.
        Connection conn(fd, static_cast<SSL_CTX*>(m_sslContext));
        bool keepAlive = conn.Handshake();
        while (keepAlive) {
            TestHttpRequest request;
            std::string line;
            if (!conn.ReadLine(&line)) break;
            // The line is split at its first and last spaces, so "GET /a?b=1 HTTP/1.1" gives
            // method GET, target /a?b=1, version HTTP/1.1 and path /a; a line with fewer than two
            // spaces ends the connection.
            size_t s1 = line.find(' '), s2 = line.rfind(' ');
            if (s1 == std::string::npos || s2 == s1) break;
            request.method = line.substr(0, s1);
            request.target = line.substr(s1 + 1, s2 - s1 - 1);
            request.version = line.substr(s2 + 1);
            request.path = request.target.substr(0, request.target.find('?'));
            bool ok = true;
            while ((ok = conn.ReadLine(&line)) && !line.empty()) {
                size_t colon = line.find(':');
                // Header lines without a colon are ignored; names keep their case and values are
                // trimmed of spaces and tabs.
                if (colon == std::string::npos) continue;
                request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
            }
            if (!ok) break;
            // The interim 100 Continue goes out before the body is read, since a client sending
            // that header holds the body back until it sees one.
            if (strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0 &&
                !conn.Write("HTTP/1.1 100 Continue\r\n\r\n"))
                break;
            if (strcasecmp(request.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
                for (;;) {
                    if (!(ok = conn.ReadLine(&line))) break;
                    // Each chunk starts with its size in hex; a size of 0 ends the body, after
                    // which trailer lines are skipped up to the blank line.
                    size_t size = std::strtoul(line.c_str(), nullptr, 16);
                    if (size == 0) {
                        while ((ok = conn.ReadLine(&line)) && !line.empty()) {}
                        break;
                    }
                    std::string crlf;
                    if (!(ok = conn.ReadExact(size, &request.body) && conn.ReadExact(2, &crlf))) break;
                }
            } else if (request.HasHeader("Content-Length")) {
                ok =
                    conn.ReadExact(std::strtoull(request.Header("Content-Length").c_str(), nullptr, 10), &request.body);
            }
            if (!ok) break;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The request is recorded, and waiters are notified, before the reply is built, so
                // WaitForRequests sees it even while a reply is delayed.
                m_requests.push_back(request);
            }
            m_changed.notify_all();
            TestHttpReply reply = Answer(request);
            keepAlive = SendReply(conn, request, reply);
            // HTTP/1.0 and Connection: close end the connection after this reply even when
            // SendReply would keep it open.
            if (request.version == "HTTP/1.0" || strcasecmp(request.Header("Connection").c_str(), "close") == 0)
                keepAlive = false;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_clientFds.remove(fd);
    }
    close(fd);
}

bool CTestHttpServer::SendReply(Connection& conn, const TestHttpRequest& request, const TestHttpReply& reply)
{
    // A delay cut short by Stop ends the connection without sending anything.
    if (reply.delayMs != 0 && !Wait(reply.delayMs)) {
        conn.SetAbrupt();
        return false;
    }
    const bool noBody = request.method == "HEAD" || reply.status == 204 || reply.status == 304;
    // A reply with a body but no Content-Length can end only by closing, so the connection closes
    // after it.
    bool close = reply.close || reply.version == "HTTP/1.0" || (!reply.contentLength && !noBody);
    std::string head = reply.version + " " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? StatusPhrase(reply.status) : reply.reason) + "\r\n";
    for (const auto& h : reply.headers) head += h.first + ": " + h.second + "\r\n";
    // Content-Length is added from the body size unless a header already gives one.
    if (reply.contentLength && !HasHeader(reply.headers, "Content-Length"))
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (close && !HasHeader(reply.headers, "Connection")) head += "Connection: close\r\n";
    head += "\r\n";
    if (reply.paceHead && reply.bytesPerSecond) {
        // One piece at a time, as a server on a line that barely moves.
        const int gapMs = static_cast<int>(std::max<size_t>(1, 1000 / reply.bytesPerSecond));
        for (char c : head) {
            if (!conn.Write(&c, 1)) return false;
            if (!Wait(gapMs)) {
                conn.SetAbrupt();
                return false;
            }
        }
    } else if (!conn.Write(head)) {
        return false;
    }
    if (noBody) return !close;

    const size_t size = reply.body.size();
    // Sending stops at the end of the body or at cutAfter or stallAfter, whichever comes first.
    const size_t stop = std::min({size, reply.cutAfter, reply.stallAfter});
    // Throttled bodies go out in pieces of one fiftieth of the rate, about 50 writes per second,
    // so 1000 B/s gives 20-byte pieces; unthrottled bodies go in 1 MiB pieces.
    const size_t piece = reply.bytesPerSecond ? std::max<size_t>(1, reply.bytesPerSecond / 50) : (1u << 20);
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (sent < stop) {
        size_t n = std::min(piece, stop - sent);
        if (!conn.Write(reply.body.data() + sent, n)) return false;
        sent += n;
        if (reply.bytesPerSecond) {
            // The due time comes from the total sent since start, not per piece, so sleeps do not
            // drift; at 1000 B/s, 40 bytes are due 40 ms after start.
            auto due = start + std::chrono::microseconds(static_cast<long long>(
                                   static_cast<double>(sent) * 1e6 / static_cast<double>(reply.bytesPerSecond)));
            auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            if (ahead.count() > 0 && !Wait(static_cast<int>(ahead.count()))) {
                conn.SetAbrupt();
                return false;
            }
        }
    }
    if (sent < size) {
        // The connection is held open until Stop only when the stall point came before the cut
        // point. A cut, or a stall at or after it, closes at once without TLS close_notify.
        if (sent == reply.stallAfter && reply.stallAfter < reply.cutAfter) Wait(-1);
        conn.SetAbrupt();
        return false;
    }
    // The result becomes Serve's keepAlive, so it is true only when the reply leaves the
    // connection reusable.
    return !close;
}

} // namespace testsupport
