/*
 * Shows two resource entries and reports their show events to the resource page.
 * OnMobileGuideReady applies the mobile guide's switch, sends a show event with its id, address
 * and time since startup when it is enabled, and then hides the entry again. OnPayImageReady shows
 * the pay button only when its downloaded picture exists on disk, uses that picture for every
 * button state and then sends the pay entry's show event.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/CCountData.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

// The page name under which both show events are posted.
const wchar_t kResourcePage[] = L"launcher_resourceNew";

} // namespace

void CGameLauncherWnd::OnMobileGuideReady()
{
    // The entry's switch is applied and reported, but the entry itself stays hidden: it
    // is left to its click handler, which no visible control reaches.
    if (m_mobileTips != nullptr) m_mobileTips->SetVisible(m_mobileGuide.enable);
    if (m_mobileGuide.enable) {
        CEventParams params;
        params["id"] = m_mobileGuide.id;
        params["url"] = m_mobileGuide.href;
        params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
        CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.mobileGame_downloadGuide.show",
                                                   kResourcePage, CompactJson(params));
    }
    if (m_mobileTips != nullptr) m_mobileTips->SetVisible(false);
}

void CGameLauncherWnd::OnPayImageReady()
{
    const std::wstring path = Utf8ToWString(m_webPay.local_path);
    // Without the button or the downloaded file, the button is left as it is and no show event is
    // sent.
    if (m_webPayBtn == nullptr || path.empty() || !IsFileExist(path.c_str())) return;
    // A picture at C:\cache\pay.png becomes file='C:\cache\pay.png'.
    const std::wstring image = FormatWString(L"file='%s'", path.c_str());
    // The same picture is used for all three states, so hovering or pressing does not change the
    // button.
    for (const wchar_t* attribute : {L"normalimage", L"hotimage", L"pushedimage"})
        m_webPayBtn->SetAttribute(attribute, image.c_str());
    m_webPayBtn->SetVisible(true);
    CEventParams params;
    params["id"] = m_webPay.id;
    params["url"] = m_webPay.href;
    params["img_url"] = m_webPay.imgUrl;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    // The show event carries the same id, address and picture address as the click event in
    // OnWebPayClick.
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.webpay.show", kResourcePage,
                                               CompactJson(params));
}
