/*
 * Implements the TCP probe: the worker only opens a connection to the address, using libcurl's
 * connect-only mode with Nagle's algorithm off, under the shared connect-only transport rules.
 */
#include "probes/CTcpNetTryWorker.h"

std::unique_ptr<CNetTryWorkerBase> CTcpNetTryWorker::Create(const FNetTryTarget& target, bool silent)
{
    auto worker = std::make_unique<CTcpNetTryWorker>();
    worker->Setup(target, silent);
    return worker;
}

void CTcpNetTryWorker::SetupCurlOptions()
{
    curl_easy_setopt(m_curl, CURLOPT_URL, m_address.c_str());
    curl_easy_setopt(m_curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_TCP_NODELAY, 1L);
    ApplyConnectOnlyRules(true);
}
