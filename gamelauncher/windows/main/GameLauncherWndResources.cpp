#include "CGameLauncherWnd.h"

#include "LauncherEvents.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "events/CCountData.h"

#include <json/json.h>

using namespace DuiLib;

namespace {

const wchar_t kResourcePage[] = L"launcher_resourceNew";

} // namespace

void CGameLauncherWnd::OnMobileGuideReady()
{
    // The entry is shown as the launcher information says, and its show event is posted
    // only when it is on screen.
    const bool shown = m_mobileTips != nullptr && m_mobileGuide.enable;
    if (m_mobileTips != nullptr) m_mobileTips->SetVisible(shown);
    if (!shown) return;
    Json::Value params(Json::objectValue);
    params["id"] = m_mobileGuide.id;
    params["url"] = m_mobileGuide.href;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.mobileGame_downloadGuide.show",
                                               kResourcePage, CompactJson(params));
}

void CGameLauncherWnd::OnPayImageReady()
{
    const std::wstring path = Utf8ToWString(m_webPay.local_path);
    if (m_webPayBtn == nullptr || path.empty() || !IsFileExist(path.c_str())) return;
    const std::wstring image = FormatWString(L"file='%s'", path.c_str());
    for (const wchar_t* attribute : {L"normalimage", L"hotimage", L"pushedimage"})
        m_webPayBtn->SetAttribute(attribute, image.c_str());
    m_webPayBtn->SetVisible(true);
    Json::Value params(Json::objectValue);
    params["id"] = m_webPay.id;
    params["url"] = m_webPay.href;
    params["img_url"] = m_webPay.imgUrl;
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_resourceNew.webpay.show", kResourcePage,
                                               CompactJson(params));
}
