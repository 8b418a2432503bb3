/*
 * Counts the calls inside under one mutex; Close sets m_closed and waits on m_left until Leave
 * brings the count to zero.
 */
#include "CCallbackGate.h"

bool CCallbackGate::Enter()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_closed) {
        return false;
    }
    ++m_inside;
    return true;
}

void CCallbackGate::Leave()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (--m_inside == 0) {
        m_left.notify_all();
    }
}

void CCallbackGate::Close()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_closed = true;
    m_left.wait(lock, [this] { return m_inside == 0; });
}
