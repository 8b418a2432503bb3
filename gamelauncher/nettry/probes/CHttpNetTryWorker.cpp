#include "probes/CHttpNetTryWorker.h"

std::unique_ptr<CNetTryWorkerBase> CHttpNetTryWorker::Create(const FNetTryTarget& target, bool silent)
{
    auto worker = std::make_unique<CHttpNetTryWorker>();
    worker->Setup(target, silent);
    return worker;
}

void CHttpNetTryWorker::SetupCurlOptions()
{
    curl_easy_setopt(m_curl, CURLOPT_URL, m_address.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // A target is outside input: only http and https, verified, whatever the address says.
    ApplyConnectOnlyRules(false);
}
