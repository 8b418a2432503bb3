#include "CNetTryHelp.h"

CNetTryHelp* CNetTryHelp::GetInstance()
{
    static CNetTryHelp instance;
    return &instance;
}

void CNetTryHelp::ExecuteNetTryCfg(std::string url, std::string gameId) {}

std::vector<FNetTryTarget> CNetTryHelp::GetTargets() const
{
    std::lock_guard<std::mutex> hold(m_targetsLock);
    return m_targets;
}
