/*
 * Keeps the toolbar entries in one process-wide object behind a heap-allocated slot, and builds
 * the picture attribute of a menu's cached QR picture.
 */
#include "CToolbarMgr.h"

#include <utility>

#include "StringUtil.h"
#include "statics/CSingletonSlot.h"

namespace {

CSingletonSlot<CToolbarMgr>& ToolbarSlot()
{
    // Never destroyed: workers that outlive the message loop may still read it.
    static auto* slot = new CSingletonSlot<CToolbarMgr>;
    return *slot;
}

} // namespace

CToolbarMgr* CToolbarMgr::GetInstance()
{
    return ToolbarSlot().Get();
}

void CToolbarMgr::SetToolbarItems(std::vector<ToolbarItemInfo> items)
{
    m_items = std::move(items);
}

void CToolbarMgr::SetStartTime(int64_t startTimeMs)
{
    m_startTimeMs = startTimeMs;
}

std::wstring MenuPictureAttribute(const std::string& localPath)
{
    const std::wstring path = Utf8ToWString(localPath);
    // A UTF-8 path whose conversion comes back empty also gives "".
    if (path.empty() || path.find(L'\'') != std::wstring::npos) return std::wstring();
    return L"file='" + path + L"' dest='10,10,118,118'";
}
