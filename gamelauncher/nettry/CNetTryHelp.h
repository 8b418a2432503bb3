#pragma once
#include <json/json.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Win32.h"

// One host of the diagnosis's probe list.
struct FNetTryTarget {
    std::string address; // host, or host ":" port, or a URL (UTF-8)
    int protocol = 0;    // 1 HTTP, 2 TCP, 3 UDP, 5 WebSocket, 6 download; others are skipped
};

// A run's callback: a probe's text block, or the whole report (UTF-8).
using FNetTryCallback = std::function<void(const std::string&)>;

// One run and the callbacks that hear it alone.
struct FNetTryRun {
    bool silent = false;
    std::vector<FNetTryCallback> probeCallbacks; // each probe's text block, in order
    std::vector<FNetTryCallback> doneCallbacks;  // the report, when the run completed
};

// The network diagnosis: its probe list from the configuration service and the runs
// over it. One process-wide object, shared by the diagnosis threads and the UI thread.
// Each run has its own callbacks, so a window only ever hears the run it started; runs
// are one at a time (a run that starts while another goes on waits for it).
class CNetTryHelp {
public:
    // The one object, made on first use (thread-safe) and destroyed at process exit.
    static CNetTryHelp* GetInstance();

    CNetTryHelp() = default;
    CNetTryHelp(const CNetTryHelp&) = delete;
    CNetTryHelp& operator=(const CNetTryHelp&) = delete;

    // Starts the probe-list request for gameId at url (both UTF-8) on a detached
    // thread and returns at once; the cloud configuration's callback calls it once
    // a run. With the silent switch on, the same thread then runs the diagnosis.
    // whenDone, when given, is called as the thread's last step (or at once when no
    // thread could be made).
    void ExecuteNetTryCfg(std::string url, std::string gameId, std::function<void()> whenDone = {});
    // The thread's work, on the caller's thread, which returns when the request (and a
    // silent run) ended; an exception is logged, never passed on.
    void RunNetTryCfg(std::string url, std::string gameId);
    // The configuration thread's body (runs on the caller's thread); nothing once m_stop
    // is set, and m_stop ends the request under way.
    void ExecuteNetTryCfgThread(std::string url, std::string gameId);

    // Posts the request, which m_stop ends; 200 with data set to the reply's cipher text,
    // 0 for a reply that cannot be used (data untouched), the libcurl code with data
    // untouched when m_stop ended it, else the status or libcurl code with data set to
    // the stored cipher text ("" when none).
    int RequestNetTryData(std::string& data, const std::string& url, const std::string& gameId);
    // The plain text of a Base64 AES-128-ECB cipher text under the key derived from the
    // pass-phrase setting; "" on any failure. Logs only lengths.
    std::string AesEcbDecrypt(const std::string& cipherBase64);
    // True when text is JSON: configs = its "configs" member, switchOn from
    // checkInfo.switchStatus == "1".
    bool ParserNettryData(const std::string& text, Json::Value& configs, bool& switchOn);
    // Replaces the probe list by the entries of configs that apply to gameId.
    void SetupNetTryConfig(const std::string& gameId, const Json::Value& configs);

    // A thread start routine: runs the diagnosis once over a copy of the probe list.
    // Owns silentFlag (a new bool, or null for not silent) and frees it first. 1 when
    // the run completed, 0 when the stop flag ended it.
    static DWORD WINAPI RunNetTry(LPVOID silentFlag);
    // A thread start routine: the run job (a new FNetTryRun, owned and freed here) on
    // the process-wide object. 1 when the run completed, 0 when it was stopped.
    static DWORD WINAPI RunNetTryJob(LPVOID job);
    // RunNetTry on this object: the run takes the callbacks registered so far.
    int Run(bool silent);
    // One run with its own callbacks; waits for a run going on.
    int RunWith(const FNetTryRun& run);
    // Probes every target in order, calling probeCallbacks with each block, and returns
    // the report ("" when stopped).
    std::string ProbeAllTargets(bool silent, const std::vector<FNetTryCallback>& probeCallbacks = {});

    // Registers callbacks for the next run started by RunNetTry or Run, which takes
    // them all when it starts. Any thread.
    void AddProbeCallback(FNetTryCallback callback);
    void AddDoneCallback(FNetTryCallback callback);

    // A copy of the probe list, in the configuration's order; any thread.
    std::vector<FNetTryTarget> GetTargets() const;
    // Replaces the probe list (tests and the configuration).
    void SetTargets(std::vector<FNetTryTarget> targets);

    // Set by the main window when it closes and never cleared: every step of a
    // diagnosis checks it and ends.
    std::atomic<bool> m_stop{false};

private:
    mutable std::mutex m_targetsLock;
    std::vector<FNetTryTarget> m_targets; // replaced whole when a configuration arrives
    std::mutex m_callbacksLock;
    std::vector<FNetTryCallback> m_probeCallbacks;
    std::vector<FNetTryCallback> m_doneCallbacks;
    std::mutex m_runLock; // held by the run going on
};

// Counts one configuration thread among the launcher's workers: called before the thread
// starts, it returns what the thread calls as its last step.
using FNetTryJobCounter = std::function<std::function<void()>()>;

// Installs the cloud configuration's starter so that its callback starts the request of
// the process-wide helper through ExecuteNetTryCfg, each thread counted by countJob when
// given. Call once at start-up, before the cloud request.
void InstallNetTryConfigStarter(FNetTryJobCounter countJob = nullptr);
