#pragma once
#include <Win32.h>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "events/CFailedLogQueue.h"

// Offers record texts to the event-log bases and queues those that none accepted.
// The reporter and each of its threads hold it by shared pointer, so the database
// stays open until the last of them is done, even when the reporter is destroyed
// at exit first. Any thread.
class CEventSender {
public:
    CEventSender(std::vector<std::wstring> bases, std::shared_ptr<CFailedLogQueue> queue);

    // Offers text to each base in order (its report address, "application/json", the
    // event-log headers, timeoutSeconds per request); true at the first answer of 200.
    // A request that cannot even be made counts as not accepted.
    bool Offer(const std::string& text, int timeoutSeconds) const;
    // The send procedure: offer with 5 seconds per base, else queue. True when sent
    // or queued; false when not sent and there is no database.
    bool SendOrQueue(const std::string& text) const;

    CFailedLogQueue& Queue() const { return *m_queue; }
    const std::vector<std::wstring>& Bases() const { return m_bases; }

    // Counts the threads that use the sender, so that a caller can wait for them.
    void ThreadStarted();
    void ThreadEnded();
    // True when no counted thread runs any more, false when timeoutMs passed first.
    bool WaitForThreads(DWORD timeoutMs);
    // Asks the retry thread to end at its next pass.
    void Stop() { m_stopping = true; }
    bool Stopping() const { return m_stopping; }

private:
    const std::vector<std::wstring> m_bases;
    const std::shared_ptr<CFailedLogQueue> m_queue;
    std::atomic<bool> m_stopping{false};
    std::mutex m_threadLock;
    std::condition_variable m_threadsChanged;
    int m_threads = 0;
};
