#pragma once
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "VersionFileInfo.h"

// Where the repair check's worker leaves its list for the UI thread: filled before the
// worker posts WM_REPAIR_DOWNLOAD_START, taken by the message's handler. Shared by the
// window and the worker, so a worker that outlives the window writes into it safely.
struct CRepairCheckBox {
    // Leaves the list of a finished check (worker thread).
    void Put(std::vector<VersionFileInfo> files, int64_t totalSize)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_files = std::move(files);
        m_totalSize = totalSize;
        m_full = true;
    }
    // The list of the last finished check, if one was left since the last call (UI thread).
    bool Take(std::vector<VersionFileInfo>& files, int64_t& totalSize)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_full) return false;
        files = std::move(m_files);
        totalSize = m_totalSize;
        m_files.clear();
        m_full = false;
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<VersionFileInfo> m_files;
    int64_t m_totalSize = 0;
    bool m_full = false;
};

// Posts eventId on the repair's page "repaire_game_files" with {"type", "cost"}
// (asynchronous). Any thread.
void PostRepairPageEvent(const wchar_t* eventId, int type, int64_t startTimeMs);
