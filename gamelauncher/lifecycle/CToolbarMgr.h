#pragma once
#include <cstdint>
#include <vector>

#include "models/LauncherInfo.h"

// The toolbar entries of the launcher information, with their local pictures, and the
// launcher's start time, between the launcher-information worker that fills them and
// the toolbar window that shows them. No lock guards the members: the worker calls both
// setters before it posts WM_UPDATE_TOOLBAR, and the toolbar reads only after that message.
class CToolbarMgr {
public:
    // The process-wide instance, made on the first call; it lives until the process ends.
    // Any thread.
    static CToolbarMgr* GetInstance();

    // Replaces the entries with a copy of items, in their order.
    void SetToolbarItems(std::vector<ToolbarItemInfo> items);
    // The launcher's start in milliseconds since 1970, the base of the toolbar's event costs.
    void SetStartTime(int64_t startTimeMs);

    std::vector<ToolbarItemInfo> m_items;
    int64_t m_startTimeMs = 0;
};
