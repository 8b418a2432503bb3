/*
 * Runs the network diagnosis. Configuration requests go to detached threads, and each run walks
 * the probe list once, one run at a time. A run gets its callbacks either from the registered
 * lists (Run swaps them out) or from a job (RunNetTryJob). It then probes each target through a
 * worker made for that target, hands each formatted block to the probe callbacks and the joined
 * report to the done callbacks. The probe list and the callback lists have their own mutexes,
 * m_runLock serialises runs, and m_stop, checked between steps, makes a run return 0 or an empty
 * report.
 */
#include "CNetTryHelp.h"

#include <memory>
#include <system_error>
#include <thread>

#include "Logger.h"
#include "NetTryEvents.h"
#include "NetTryReport.h"
#include "cloud/CCloudConfiguration.h"
#include "events/EventRecord.h"
#include "probes/CNetTryWorkerBase.h"
#include "probes/NetTryResult.h"

CNetTryHelp* CNetTryHelp::GetInstance()
{
    static CNetTryHelp instance;
    return &instance;
}

void CNetTryHelp::ExecuteNetTryCfg(std::string url, std::string gameId, std::function<void()> whenDone)
{
    try {
        // The lambda holds its own url, gameId and whenDone, because the caller's arguments are
        // gone before the detached thread runs. whenDone follows the work even when that work
        // threw, since RunNetTryCfg catches every exception.
        std::thread([this, url = std::move(url), gameId = std::move(gameId), whenDone]() mutable {
            RunNetTryCfg(std::move(url), std::move(gameId));
            if (whenDone) whenDone();
        }).detach();
    } catch (const std::system_error& error) {
        LOG_ERROR(std::string("the network diagnosis configuration thread did not start: ") + error.what());
        if (whenDone) whenDone();
    }
}

void CNetTryHelp::RunNetTryCfg(std::string url, std::string gameId)
{
    try {
        ExecuteNetTryCfgThread(std::move(url), std::move(gameId));
    } catch (const std::exception& error) {
        LOG_ERROR(std::string("network diagnosis configuration thread ended by an exception: ") + error.what());
    } catch (...) {
        LOG_ERROR("network diagnosis configuration thread ended by an unknown exception");
    }
}

std::vector<FNetTryTarget> CNetTryHelp::GetTargets() const
{
    std::lock_guard<std::mutex> hold(m_targetsLock);
    return m_targets;
}

void CNetTryHelp::SetTargets(std::vector<FNetTryTarget> targets)
{
    std::lock_guard<std::mutex> hold(m_targetsLock);
    m_targets = std::move(targets);
}

void CNetTryHelp::AddProbeCallback(FNetTryCallback callback)
{
    std::lock_guard<std::mutex> hold(m_callbacksLock);
    m_probeCallbacks.push_back(std::move(callback));
}

void CNetTryHelp::AddDoneCallback(FNetTryCallback callback)
{
    std::lock_guard<std::mutex> hold(m_callbacksLock);
    m_doneCallbacks.push_back(std::move(callback));
}

DWORD WINAPI CNetTryHelp::RunNetTry(LPVOID silentFlag)
{
    bool silent = false;
    // A null argument means a run that is not silent. Otherwise the bool is read and deleted
    // before the run, so it is freed even if Run throws.
    if (!silentFlag) {
        LOG_INFO_W(L"拨测运行传入传值为空指针");
    } else {
        silent = *static_cast<bool*>(silentFlag);
        delete static_cast<bool*>(silentFlag);
    }
    try {
        // Run's 1 or 0 becomes the thread's exit code; an exception gives 0.
        return static_cast<DWORD>(GetInstance()->Run(silent));
    } catch (const std::exception& error) {
        LOG_ERROR(std::string("network diagnosis run ended by an exception: ") + error.what());
    } catch (...) {
        LOG_ERROR("network diagnosis run ended by an unknown exception");
    }
    return 0;
}

DWORD WINAPI CNetTryHelp::RunNetTryJob(LPVOID job)
{
    // The unique_ptr takes ownership at once, so the job is freed on every return path, including
    // after an exception.
    std::unique_ptr<FNetTryRun> run(static_cast<FNetTryRun*>(job));
    if (!run) return 0;
    try {
        return static_cast<DWORD>(GetInstance()->RunWith(*run));
    } catch (const std::exception& error) {
        LOG_ERROR(std::string("network diagnosis run ended by an exception: ") + error.what());
    } catch (...) {
        LOG_ERROR("network diagnosis run ended by an unknown exception");
    }
    return 0;
}

int CNetTryHelp::Run(bool silent)
{
    FNetTryRun run;
    run.silent = silent;
    {
        // The callbacks registered so far belong to this run alone.
        std::lock_guard<std::mutex> hold(m_callbacksLock);
        // Swapping leaves the registered lists empty, so a callback added after this point waits
        // for the next run.
        run.probeCallbacks.swap(m_probeCallbacks);
        run.doneCallbacks.swap(m_doneCallbacks);
    }
    return RunWith(run);
}

int CNetTryHelp::RunWith(const FNetTryRun& run)
{
    // m_stop is checked both before and after taking the lock, so a run that waited behind another
    // does not start once the window has closed in the meantime.
    if (m_stop) return 0;
    // One run at a time, so that two runs never write the same download file.
    std::lock_guard<std::mutex> running(m_runLock);
    if (m_stop) return 0;
    PostNetTryEvent(L"probe_network.net_try.start", kNetTryEventPage, "");
    const std::string report = ProbeAllTargets(run.silent, run.probeCallbacks);
    // A run stopped during probing calls no done callback and posts no done event.
    if (m_stop) return 0;
    for (const FNetTryCallback& callback : run.doneCallbacks)
        if (callback) callback(report);
    PostNetTryEvent(L"probe_network.net_try.done", kNetTryEventPage, MapToJsonString({{"output", report}}));
    return 1;
}

std::string CNetTryHelp::ProbeAllTargets(bool silent, const std::vector<FNetTryCallback>& probeCallbacks)
{
    const std::vector<FNetTryTarget> targets = GetTargets();
    std::vector<std::string> blocks;
    for (const FNetTryTarget& target : targets) {
        if (m_stop) return "";
        std::unique_ptr<CNetTryWorkerBase> worker = CreateNetTryWorker(target, silent);
        // With a null worker the target is skipped and adds no block to the report.
        if (!worker) continue;
        if (m_stop) return "";
        // This object's stop flag governs its workers' probes and events.
        worker->SetStopFlag(&m_stop);
        // The hook posts each probe result as an event unless stopped. The worker is reset right
        // after DoTry, so the hook is not called after that.
        worker->m_report = [this](std::string name, FNetTryResult result, int retryCount) {
            if (!m_stop) PostNetTryResultEvent(name, result, retryCount);
        };
        const FNetTryResult result = worker->DoTry();
        worker.reset();
        // Each block reaches the probe callbacks as soon as its probe ends, before the next target
        // is tried.
        std::string block = FormatNetTryResult(result);
        if (m_stop) return "";
        for (const FNetTryCallback& callback : probeCallbacks)
            if (callback) callback(block);
        blocks.push_back(std::move(block));
    }
    // The report is the blocks joined in target order, each one followed by a newline. For
    // example, blocks A and B give "A\nB\n", and an empty probe list gives "".
    std::string report;
    for (const std::string& block : blocks) {
        if (m_stop) return "";
        report += block + "\n";
    }
    return report;
}

void InstallNetTryConfigStarter(FNetTryJobCounter countJob)
{
    SetNetTryConfigStarter([countJob](std::string address, std::string gameId) {
        // countJob is called on the thread that runs the configuration callback, before the worker
        // thread starts, and the function it returns becomes whenDone. Without countJob no
        // completion hook is passed on.
        std::function<void()> whenDone = countJob ? countJob() : nullptr;
        CNetTryHelp::GetInstance()->ExecuteNetTryCfg(std::move(address), std::move(gameId), std::move(whenDone));
    });
}
