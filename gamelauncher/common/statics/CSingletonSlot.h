#pragma once
#include <Win32.h>
#include <memory>
#include <mutex>

// The two process-wide slots of a lazily made singleton: the instance and the
// critical section that guards its making, both empty until the first Get. The
// critical section is made exactly once, also when two threads make their first
// call at the same moment; the instance lives until the process ends.
template <class T>
class CSingletonSlot {
public:
    // The instance, made with new T() on first use; any thread.
    T* Get()
    {
        std::call_once(m_lockMade, [this] {
            auto* cs = new CRITICAL_SECTION;
            InitializeCriticalSection(cs);
            m_lock.reset(cs, [](CRITICAL_SECTION* c) {
                DeleteCriticalSection(c);
                delete c;
            });
        });
        EnterCriticalSection(m_lock.get());
        if (!m_instance) m_instance.reset(new T());
        T* instance = m_instance.get();
        LeaveCriticalSection(m_lock.get());
        return instance;
    }

private:
    std::shared_ptr<T> m_instance;
    std::shared_ptr<CRITICAL_SECTION> m_lock;
    std::once_flag m_lockMade;
};
