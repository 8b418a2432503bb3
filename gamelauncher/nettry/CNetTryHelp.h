#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// One host of the diagnosis's probe list.
struct FNetTryTarget {
    std::string address; // host, or host ":" port, or a URL (UTF-8)
    int protocol = 0;    // 1 HTTP, 2 TCP, 3 UDP, 5 WebSocket, 6 download; others are skipped
};

// The network diagnosis: its probe list from the configuration service and the runs
// over it. One process-wide object, shared by the diagnosis threads and the UI thread.
class CNetTryHelp {
public:
    // The one object, made on first use (thread-safe) and destroyed at process exit.
    static CNetTryHelp* GetInstance();

    CNetTryHelp() = default;
    CNetTryHelp(const CNetTryHelp&) = delete;
    CNetTryHelp& operator=(const CNetTryHelp&) = delete;

    // Starts the probe-list request for gameId at url (both UTF-8) on a detached
    // thread and returns at once; the cloud configuration's callback calls it once
    // a run. The request itself comes with the diagnosis; until then nothing starts.
    void ExecuteNetTryCfg(std::string url, std::string gameId);

    // A copy of the probe list, in the configuration's order; any thread.
    std::vector<FNetTryTarget> GetTargets() const;

    // Set by the main window when it closes and never cleared: every step of a
    // diagnosis checks it and ends.
    std::atomic<bool> m_stop{false};

private:
    mutable std::mutex m_targetsLock;
    std::vector<FNetTryTarget> m_targets; // replaced whole when a configuration arrives
};
