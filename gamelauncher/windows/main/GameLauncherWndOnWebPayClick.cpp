#include "CGameLauncherWnd.h"
#include "events/EventParams.h"
#include "EntryLink.h"

#include "LauncherEvents.h"
#include "events/CCountData.h"

#include <json/json.h>

// The payment page, as the mobile guide's click (OpenEntryLink) with the picture's address.
void CGameLauncherWnd::OnWebPayClick()
{
    CEventParams params;
    params["id"] = m_webPay.id;
    OpenEntryLink(m_webPay.href, params);
    params["img_url"] = m_webPay.imgUrl;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.webpay.click", L"launcher_resourceNew",
                                               CompactJson(params));
}
