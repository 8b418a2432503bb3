#include "CGameLauncherWnd.h"
#include "events/EventParams.h"
#include "EntryLink.h"

#include "LauncherEvents.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "system/ShellUtil.h"

#include <json/json.h>

namespace {

// The event's address when the entry names none.
const char kNoHomeUrl[] = "GAME_HOME_URL_VALUE";

} // namespace

// The event keeps the placeholder for an entry without an address, but only a web
// address is opened: the placeholder, or any other text, would be a file name to the shell.
void OpenEntryLink(const std::string& href, CEventParams& params)
{
    params["url"] = href.empty() ? std::string(kNoHomeUrl) : href;
    if (!href.empty()) OpenUrl(Utf8ToWString(href));
}

void CGameLauncherWnd::OnMobileTipsClick()
{
    CEventParams params;
    params["id"] = m_mobileGuide.id;
    OpenEntryLink(m_mobileGuide.href, params);
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.mobileGame_downloadGuide.click",
                                               L"launcher_resourceNew", CompactJson(params));
}
