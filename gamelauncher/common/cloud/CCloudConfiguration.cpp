/*
 * Runs the once-per-run cloud configuration request on a detached thread. When the request ends,
 * control passes to the network diagnosis through two stored callables: the per-object callback
 * installed by SetCallback, and a process-wide starter installed by SetNetTryConfigStarter. Each
 * callable is copied under its mutex and then called outside it. As a result, a slow callback
 * never holds a lock that a thread replacing it needs.
 */
#include "CCloudConfiguration.h"
#include "CLauncherCloudTarget.h"
#include "CProgramSettings.h"
#include "CloudConfigRequest.h"
#include "CloudQuery.h"
#include "Logger.h"
#include "events/CCountData.h"
#include "runtime/CGameCilentRuntime.h"
#include "statics/CSingletonSlot.h"
#include <thread>

namespace {

CSingletonSlot<CCloudConfiguration>& CloudSlot()
{
    // Allocated with new and never freed, so the slot is not destroyed during static destruction
    // at exit, while detached threads may still use it.
    static auto* slot = new CSingletonSlot<CCloudConfiguration>;
    return *slot;
}

std::mutex g_starterLock;
std::function<void(std::string, std::string)>& Starter()
{
    // Never freed, for the same reason as the slot.
    static auto* starter = new std::function<void(std::string, std::string)>;
    return *starter;
}

void StartNetTryConfig(std::string address, std::string gameId)
{
    std::function<void(std::string, std::string)> starter;
    {
        std::lock_guard<std::mutex> lock(g_starterLock);
        // The copy is taken under the lock so a concurrent SetNetTryConfigStarter cannot change
        // the callable while it is being called.
        starter = Starter();
    }
    if (starter) starter(std::move(address), std::move(gameId));
}

} // namespace

CCloudConfiguration* CCloudConfiguration::GetInstance()
{
    return CloudSlot().Get();
}

void CCloudConfiguration::SetCallback(void* window)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_callback = [window] {
        (void)window;
        // The address is read from the settings each time the callback runs, not when it is
        // installed.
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

void CCloudConfiguration::GetVCCloudConf(int gameId)
{
    // Captures this; the request thread relies on the object living until the process ends.
    std::thread([this, gameId] {
        (void)gameId;
        bool called = false;
        try {
            CLauncherCloudTarget target(*CGameCilentRuntime::GetInstance(), *CCountData::GetInstance());
            // called is captured by reference, which holds because the request runs to completion
            // inside this try block.
            RunCloudConfigRequest(target, CloudConfigAddress(), [this, &called] {
                called = true;
                RunCallback();
            });
        } catch (...) {
            // Only an allocation failure gets here (the request catches the rest); the
            // main window still waits for its one callback.
            LOG_ERROR("the cloud configuration request ended without its values");
            // called prevents a second run when the exception came from inside the callback
            // itself.
            if (!called) RunCallback();
        }
    }).detach();
}

void SetNetTryConfigStarter(std::function<void(std::string address, std::string gameId)> starter)
{
    std::lock_guard<std::mutex> lock(g_starterLock);
    Starter() = std::move(starter);
}

std::string NetTryConfigAddress()
{
    // Used when the settings hold no nettry_config_address.
    const std::string fallback = std::string("https://") + LAUNCHER_SERVICE_HOST_TEXT + "/support/netcheck/config/safe";
    return CProgramSettings::Instance().Get("nettry_config_address", fallback);
}
