/*
 * Implements the UDP probe. libcurl resolves the address as usual, but the socket opener is
 * replaced so that a datagram socket is created and connected. Connecting a datagram socket only
 * fixes the peer and sends nothing.
 */
#include "probes/CUdpNetTryWorker.h"

#include <netinet/in.h>

#include "WinSocket.h"

std::unique_ptr<CNetTryWorkerBase> CUdpNetTryWorker::Create(const FNetTryTarget& target, bool silent)
{
    auto worker = std::make_unique<CUdpNetTryWorker>();
    worker->Setup(target, silent);
    return worker;
}

// SOCK_DGRAM and IPPROTO_UDP are also written into address, keeping the address libcurl uses
// consistent with the socket returned.
curl_socket_t CUdpNetTryWorker::OpenDatagramSocket(void*, curlsocktype, struct curl_sockaddr* address)
{
    address->socktype = SOCK_DGRAM;
    address->protocol = IPPROTO_UDP;
    return socket(address->family, SOCK_DGRAM, IPPROTO_UDP);
}

void CUdpNetTryWorker::SetupCurlOptions()
{
    m_transport.SetSocketOpener(&CUdpNetTryWorker::OpenDatagramSocket);
    curl_easy_setopt(m_curl, CURLOPT_URL, m_address.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECT_ONLY, 1L);
    ApplyConnectOnlyRules(true);
}
