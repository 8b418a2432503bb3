/*
 * Keeps the flag, mutex and condition variable behind a pointer; set wakes every waiter, and the
 * flag stays set until unset.
 */
#include "Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace DOWNLOADER {

struct Event::EventData {
    bool flag = false;
    std::mutex mutex;
    std::condition_variable cond;
};

Event::Event(bool initiallySet) : m_d(new EventData)
{
    m_d->flag = initiallySet;
}

Event::~Event()
{
    delete m_d;
}

void Event::set()
{
    {
        std::lock_guard<std::mutex> lock(m_d->mutex);
        m_d->flag = true;
    }
    // Notifying after the lock is released lets woken waiters take the mutex at once.
    m_d->cond.notify_all();
}

void Event::unset()
{
    std::lock_guard<std::mutex> lock(m_d->mutex);
    m_d->flag = false;
}

bool Event::isSetted()
{
    std::lock_guard<std::mutex> lock(m_d->mutex);
    return m_d->flag;
}

bool Event::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_d->mutex);
    if (m_d->flag || ms <= 0) {
        return m_d->flag;
    }
    // The predicate absorbs spurious wakeups; a false return means the time ran out with the flag
    // still clear.
    m_d->cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_d->flag; });
    return m_d->flag;
}

} // namespace DOWNLOADER
