/*
 * Binds loopback sockets on a kernel-chosen port and runs one accept thread that either closes
 * each connection at once or keeps it in m_held. Stop wakes that thread through a pipe, joins it,
 * and only then closes the listening socket, the pipe and every held connection.
 */
#include "tcp/CTcpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back into *port.
int BindLoopback(int type, int* port)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

CTcpListener::~CTcpListener()
{
    Stop();
}

void CTcpListener::Start(bool hold)
{
    // ORed so that a hold given to the constructor is not undone by Start().
    m_hold = m_hold || hold;
    m_listenFd = BindLoopback(SOCK_STREAM, &m_port);
    if (listen(m_listenFd, 16) != 0 || pipe(m_wakePipe) != 0) throw std::runtime_error("listen failed");
    m_thread = std::thread([this] {
        for (;;) {
            pollfd entries[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0) continue;
            // The wake pipe is checked before accept, so once Stop has written to it a pending
            // client is left unaccepted; a failed poll, such as one interrupted by a signal, just
            // retries.
            if (entries[1].revents) return;
            const int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                if (m_hold)
                    m_held.push_back(client);
                else
                    close(client);
                ++m_accepted;
            }
        }
    });
}

std::string CTcpListener::Url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void CTcpListener::Stop()
{
    if (m_thread.joinable()) {
        (void)!write(m_wakePipe[1], "x", 1);
        m_thread.join();
    }
    for (int* fd : {&m_listenFd, &m_wakePipe[0], &m_wakePipe[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    for (int client : m_held) close(client);
    m_held.clear();
}

bool CTcpListener::WaitForAccepted(int count, int timeoutMs) const
{
    // Polls every 10 ms, so a timeoutMs of 100 allows about ten sleeps, and zero or less fails at
    // once unless the count is already reached.
    for (int waited = 0; m_accepted < count; waited += 10) {
        if (waited >= timeoutMs) return false;
        usleep(10 * 1000);
    }
    return true;
}

int CTcpListener::ClosedPort()
{
    int port = 0;
    close(BindLoopback(SOCK_STREAM, &port));
    return port;
}

} // namespace testsupport
