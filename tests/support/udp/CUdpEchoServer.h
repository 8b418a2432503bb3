#pragma once

#include <atomic>
#include <thread>

namespace testsupport {

// A UDP echo server on 127.0.0.1 (port 0): every datagram goes back to its sender.
// Stop (or the destructor) ends it.
class CUdpEchoServer {
public:
    CUdpEchoServer() = default;
    ~CUdpEchoServer();
    CUdpEchoServer(const CUdpEchoServer&) = delete;
    CUdpEchoServer& operator=(const CUdpEchoServer&) = delete;

    // Binds and starts echoing; throws std::runtime_error when it cannot.
    void Start();
    void Stop();
    int Port() const { return m_port; }
    int Echoed() const { return m_echoed; }

private:
    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_echoed{0};
    std::thread m_thread;
};

} // namespace testsupport
