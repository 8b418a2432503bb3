#pragma once
#include <Win32.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The launcher's worker threads, counted from their start to their end, so that
// shutdown can wait for them before it takes down what they use (the main window
// object, libcurl). Workers are told to stop by their own flags; the registry only
// knows whether they still run. Every operation may be called from any thread.
class CWorkerRegistry {
public:
    // The process-wide registry.
    static CWorkerRegistry& Instance();

    CWorkerRegistry() = default;
    CWorkerRegistry(const CWorkerRegistry&) = delete;
    CWorkerRegistry& operator=(const CWorkerRegistry&) = delete;

    // Starts routine(parameter) on a thread of its own, as CreateThread does, counted
    // until the routine returns; an exception that leaves it is caught and logged. The
    // thread's handle, which the caller closes (or keeps to wait on); null, with nothing
    // started, when the registry is closed or no thread could be made.
    HANDLE StartThread(const char* name, LPTHREAD_START_ROUTINE routine, LPVOID parameter);

    // Counts a job that runs on a thread someone else started, until EndJob with the
    // returned ticket; 0 (nothing counted) when the registry is closed.
    int BeginJob(const char* name);
    void EndJob(int ticket);

    // From now on nothing new starts: StartThread and BeginJob refuse.
    void Close();
    // For tests that run another launcher in this process after a shutdown: workers may
    // start again.
    void Reopen();
    bool IsClosed() const;

    // Waits up to timeoutMs for every counted worker to end. True when none runs any
    // more; false when some still run after the time, whose names are then logged.
    bool WaitForAll(DWORD timeoutMs);
    // The names of the workers that run now, in the order they started.
    std::vector<std::string> Running() const;

private:
    struct CThreadJob {
        CWorkerRegistry* registry;
        int ticket;
        LPTHREAD_START_ROUTINE routine;
        LPVOID parameter;
    };
    static DWORD WINAPI ThreadMain(LPVOID job);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, std::string> m_running;
    int m_nextTicket = 1;
    bool m_closed = false;
};
