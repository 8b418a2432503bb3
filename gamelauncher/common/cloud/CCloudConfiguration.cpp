#include "CCloudConfiguration.h"
#include "CProgramSettings.h"
#include "statics/CSingletonSlot.h"

namespace {

CSingletonSlot<CCloudConfiguration>& Slot()
{
    static auto* slot = new CSingletonSlot<CCloudConfiguration>;
    return *slot;
}

std::mutex g_starterLock;
std::function<void(std::string, std::string)>& Starter()
{
    static auto* starter = new std::function<void(std::string, std::string)>;
    return *starter;
}

void StartNetTryConfig(std::string address, std::string gameId)
{
    std::function<void(std::string, std::string)> starter;
    {
        std::lock_guard<std::mutex> lock(g_starterLock);
        starter = Starter();
    }
    if (starter) starter(std::move(address), std::move(gameId));
}

} // namespace

CCloudConfiguration* CCloudConfiguration::GetInstance() { return Slot().Get(); }

void CCloudConfiguration::SetCallback(void* window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_callback = [window] {
        (void)window;
        StartNetTryConfig(NetTryConfigAddress(), LAUNCHER_GAME_ID_TEXT);
    };
}

void CCloudConfiguration::RunCallback()
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        callback = m_callback;
    }
    if (callback) callback();
}

void SetNetTryConfigStarter(std::function<void(std::string address, std::string gameId)> starter)
{
    std::lock_guard<std::mutex> lock(g_starterLock);
    Starter() = std::move(starter);
}

std::string NetTryConfigAddress()
{
    const std::string fallback = std::string("https://") + LAUNCHER_SERVICE_HOST_TEXT + "/support/netcheck/config/safe";
    return CProgramSettings::Instance().Get("nettry_config_address", fallback);
}
