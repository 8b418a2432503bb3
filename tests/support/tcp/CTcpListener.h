#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP listener on 127.0.0.1 (port 0) that accepts every connection and closes it at
// once, for probes that only connect; or, started with hold, keeps every connection open
// and answers nothing, as a service that never answers. Stop (or the destructor) ends it:
// held connections are closed and further ones refused.
class CTcpListener {
public:
    CTcpListener() = default;
    // A listener that holds every connection, as Start(true) does.
    explicit CTcpListener(bool hold) : m_hold(hold) {}
    ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // Binds and starts accepting (holding when hold or the constructor says so); throws
    // std::runtime_error when it cannot.
    void Start(bool hold = false);
    void Stop();
    int Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    // Waits until at least count connections were accepted; false on time-out.
    bool WaitForAccepted(int count, int timeoutMs) const;

    // A loopback port that nothing listens on (bound, then released).
    static int ClosedPort();
    // "scheme://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& scheme, const std::string& path = "/") const;

private:
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    bool m_hold = false;
    std::vector<int> m_held; // the accept thread's until Stop has joined it
    std::thread m_thread;
};

} // namespace testsupport
