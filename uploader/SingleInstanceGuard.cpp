/*
 * Backs SingleInstanceGuard with a named Windows mutex that Acquire creates as owned and the
 * destructor releases and then closes.
 */
#include "SingleInstanceGuard.h"

#include "UploaderUtil.h"

#include "WinError.h"
#include "WinHandle.h"
#include "WinSync.h"

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_owned) ReleaseMutex(m_mutex);
    if (m_mutex) CloseHandle(m_mutex);
}

bool SingleInstanceGuard::Acquire(const std::string& name)
{
    m_name = name;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, Utf8ToWide(name.c_str()).c_str());
    if (!mutex) return false;
    // The name already existed, so another process holds it and the request for initial ownership
    // did not apply.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_mutex = mutex;
    m_owned = true;
    return true;
}
