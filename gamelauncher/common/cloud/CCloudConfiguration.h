#pragma once
#include <functional>
#include <mutex>
#include <string>

// The feature switches that the configuration service hands the launcher once per
// run. The object lives from its first use until the process ends.
class CCloudConfiguration {
public:
    // The process-wide object, made on first use; any thread.
    static CCloudConfiguration* GetInstance();

    // Installs the callback that runs when a request has ended, whatever its outcome:
    // it starts the network diagnosis's configuration request (see
    // SetNetTryConfigStarter) and returns at once. window is kept, not used.
    void SetCallback(void* window);
    // Runs the installed callback, if any, on the calling thread.
    void RunCallback();
    // Starts the request for this run's feature switches on a detached thread and
    // returns at once; the thread stores what arrives in the runtime settings and
    // "default.conf" and then runs the callback, whatever the outcome. The query and
    // the member names use this build's game id; gameId is kept for the thread only.
    void GetVCCloudConf(int gameId);

private:
    std::mutex m_lock;
    std::function<void()> m_callback;
};

// Where the network diagnosis hooks in: its configuration request, started with the
// UTF-8 net-check configuration address and game id. Until the diagnosis installs it,
// nothing is started.
void SetNetTryConfigStarter(std::function<void(std::string address, std::string gameId)> starter);
// The net-check configuration address, a setting: the service host with
// "/support/netcheck/config/safe" by default.
std::string NetTryConfigAddress();
