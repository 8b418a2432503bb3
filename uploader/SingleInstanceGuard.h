#pragma once

#include "WinTypes.h"

#include <string>

// Holds a named mutex that only one process at a time can create; releases
// and closes it when destroyed.
class SingleInstanceGuard {
public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // Creates the mutex name, initially owned; false when it cannot be created
    // or another process holds it already (the handle is closed at once).
    bool Acquire(const std::string& name);

    bool IsOwned() const { return m_owned; }

private:
    HANDLE m_mutex = nullptr;
    std::string m_name;
    bool m_owned = false;
};
