/*
 * Counts running workers in m_running, a map from ticket to name under m_lock, and wakes waiters
 * on m_changed whenever one ends. StartThread takes a ticket and hands ThreadMain a heap job;
 * ThreadMain runs the routine, then ends the ticket. WaitForAll therefore returns true only after
 * each counted routine has returned. After Close, new tickets come back as 0, which callers treat
 * as refusal.
 */
#include "CWorkerRegistry.h"

#include "Logger.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"

#include <chrono>
#include <exception>

CWorkerRegistry& CWorkerRegistry::Instance()
{
    // Never destroyed: a worker that outlives main still ends through it.
    static auto* registry = new CWorkerRegistry;
    return *registry;
}

int CWorkerRegistry::BeginJob(const char* name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed) return 0;
    // Tickets start at 1 and only grow, so 0 never names a job; std::map orders by ticket, which
    // is the start order Running reports.
    int ticket = m_nextTicket++;
    m_running[ticket] = name ? name : "";
    return ticket;
}

void CWorkerRegistry::EndJob(int ticket)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // erase finds nothing for 0 or an ended ticket, so a repeated EndJob neither changes the
        // count nor notifies.
        if (m_running.erase(ticket) == 0) return;
    }
    // Notified after the lock is released, so a woken waiter can take the lock at once.
    m_changed.notify_all();
}

HANDLE CWorkerRegistry::StartThread(const char* name, LPTHREAD_START_ROUTINE routine, LPVOID parameter)
{
    const int ticket = BeginJob(name);
    if (ticket == 0) {
        LOG_ERROR(FormatString("worker %s not started: the launcher is shutting down", name ? name : ""));
        return nullptr;
    }
    auto* job = new CThreadJob{this, ticket, routine, parameter};
    HANDLE thread = CreateThread(nullptr, 0, &CWorkerRegistry::ThreadMain, job, 0, nullptr);
    if (thread == nullptr) {
        LOG_ERROR(FormatString("worker %s not started (error %u)", name ? name : "", GetLastError()));
        // ThreadMain never runs here, so the job and its ticket are released in its place;
        // otherwise the count would never drop and WaitForAll would time out.
        delete job;
        EndJob(ticket);
    }
    return thread;
}

DWORD WINAPI CWorkerRegistry::ThreadMain(LPVOID parameter)
{
    // The job is copied out and the heap copy freed before the routine runs, so a routine that
    // never returns holds no extra memory.
    CThreadJob job = *static_cast<CThreadJob*>(parameter);
    delete static_cast<CThreadJob*>(parameter);
    DWORD result = 0;
    try {
        result = job.routine(job.parameter);
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("worker failed: ") + e.what());
    } catch (...) {
        LOG_ERROR("worker failed with an unknown exception");
    }
    // Runs before EndJob, so a waiter in WaitForAll is let go only after this release has
    // finished.
    ReleaseThreadTlsState();
    job.registry->EndJob(job.ticket);
    return result;
}

void CWorkerRegistry::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
}

void CWorkerRegistry::Reopen()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = false;
}

bool CWorkerRegistry::IsClosed() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}

bool CWorkerRegistry::WaitForAll(DWORD timeoutMs)
{
    std::vector<std::string> late;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Real time, not the layer's clock: a virtual clock in tests would never pass.
        if (m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_running.empty(); }))
            return true;
        for (const auto& entry : m_running) late.push_back(entry.second);
    }
    std::string names;
    for (const std::string& name : late) names += (names.empty() ? "" : ", ") + name;
    LOG_ERROR(FormatString("%u worker(s) still running after %u ms: %s", static_cast<unsigned>(late.size()),
                           static_cast<unsigned>(timeoutMs), names.c_str()));
    return false;
}

std::vector<std::string> CWorkerRegistry::Running() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> names;
    for (const auto& entry : m_running) names.push_back(entry.second);
    return names;
}
