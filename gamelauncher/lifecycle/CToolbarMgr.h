#pragma once
#include <cstdint>
#include <string>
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

// The picture attribute of a menu's QR picture cached at localPath (UTF-8): the file
// between quotes, drawn at 10,10 to 118,118 of its control. "" when the path holds a quote,
// which would end the file name early and let the rest of the name set other keys.
std::wstring MenuPictureAttribute(const std::string& localPath);
