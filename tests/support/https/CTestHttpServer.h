#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "https/TestHttpMessages.h"

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 (port 0), over TLS by default, for tests that
// need a real peer: routes answer with scripted replies that may be paced, cut off or
// stalled, and every request is logged. One thread per connection; Stop (or the
// destructor) ends every connection, stalled ones included.
class CTestHttpServer {
public:
    using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

    enum class Certificate {
        Trusted,   // issued by the trusted test CA for localhost, 127.0.0.1, ::1 and the host names
        WrongHost, // issued by the trusted test CA, but only for "wrong-host.invalid"
        Untrusted, // the right names, issued by a CA that clients do not trust
    };

    struct Options {
        bool tls = true;
        Certificate certificate = Certificate::Trusted;
        std::vector<std::string> hostNames; // extra names on the certificate (service hosts)
    };

    CTestHttpServer();
    explicit CTestHttpServer(Options options);
    ~CTestHttpServer();
    CTestHttpServer(const CTestHttpServer&) = delete;
    CTestHttpServer& operator=(const CTestHttpServer&) = delete;

    // Binds and starts accepting; throws std::runtime_error when it cannot.
    void Start();
    // Ends every connection and joins every thread; idempotent.
    void Stop();

    int Port() const { return m_port; }
    // "https://127.0.0.1:PORT" (or http://) followed by path.
    std::string Url(const std::string& path = "/") const;
    // A CURLOPT_CONNECT_TO entry that sends host:port to this server.
    std::string ConnectTo(const std::string& host, int port = 443) const;
    // The PEM file of the CA that clients should trust.
    static const std::string& CaFile();

    // Answers requests for path (the target without its query) with handler.
    void Route(const std::string& path, Handler handler);
    // Serves content at path as a static file server does (HEAD, Range, 416).
    void ServeContent(const std::string& path, std::string content);
    // Queues replies that answer the next requests for path, in order, before its route.
    void Script(const std::string& path, std::vector<TestHttpReply> replies);
    // Answers every path without a route or script (default: 404).
    void SetFallback(Handler handler);

    // Copies of the requests received so far, in arrival order.
    std::vector<TestHttpRequest> Requests() const;
    std::vector<TestHttpRequest> Requests(const std::string& path) const;
    void ClearRequests();
    // Waits until at least count requests have arrived; false on time-out.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // Connections accepted so far (TLS handshakes that failed included).
    int ConnectionCount() const;

private:
    class Connection;
    void AcceptLoop();
    void Serve(int fd);
    TestHttpReply Answer(const TestHttpRequest& request);
    bool SendReply(Connection& conn, const TestHttpRequest& request, const TestHttpReply& reply);
    // Sleeps up to ms (forever when negative) unless the server stops; false when it stopped.
    bool Wait(int ms);

    Options m_options;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    void* m_sslContext = nullptr;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_started = false;
    std::map<std::string, Handler> m_routes;
    std::map<std::string, std::deque<TestHttpReply>> m_scripts;
    Handler m_fallback;
    std::vector<TestHttpRequest> m_requests;
    int m_connections = 0;
    std::list<int> m_clientFds;
    std::thread m_acceptThread;
    std::list<std::thread> m_threads;
};

} // namespace testsupport
