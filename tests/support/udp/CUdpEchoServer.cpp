/*
 * Echoes datagrams on a loopback UDP socket bound to a kernel-chosen port, from one thread that
 * polls the socket and a wake pipe. Stop writes to the pipe, joins the thread and closes the
 * descriptors, setting them to -1 so a second Stop does nothing.
 */
#include "udp/CUdpEchoServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

CUdpEchoServer::~CUdpEchoServer()
{
    Stop();
}

void CUdpEchoServer::Start()
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || pipe(m_wakePipe) != 0)
        throw std::runtime_error("the UDP echo server cannot bind");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            pollfd entries[2] = {{m_fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0) continue;
            if (entries[1].revents) return;
            // 65536 bytes hold any UDP datagram, so none is truncated; a zero-length datagram is
            // echoed as zero bytes.
            char buffer[65536];
            sockaddr_in peer = {};
            socklen_t peerLength = sizeof(peer);
            const ssize_t got =
                recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            // m_echoed counts a datagram only when sendto sent all of it back.
            if (got >= 0 && sendto(m_fd, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&peer),
                                   peerLength) == got)
                ++m_echoed;
        }
    });
}

void CUdpEchoServer::Stop()
{
    if (m_thread.joinable()) {
        (void)!write(m_wakePipe[1], "x", 1);
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_wakePipe[0], &m_wakePipe[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

} // namespace testsupport
