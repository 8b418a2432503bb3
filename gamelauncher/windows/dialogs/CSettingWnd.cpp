/*
 * Sets up the settings dialog: its window class and skin, the language list taken from
 * LanguageDisplayNames, and the values handed in by SetData. It also provides the helpers that
 * time and post settings events. HandleMessage closes a running diagnosis window before the
 * dialog's own close goes through. NeedHandleConfig reports whether OK closed the dialog, and
 * CostMs measures from the start time that SetData stored.
 */
#include "CSettingWnd.h"
#include "events/EventParams.h"

#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LauncherNotifyMaps.h"
#include "Logger.h"
#include "events/CCountData.h"
#include "language/LanguageSelection.h"

#include <json/json.h>

#include <utility>

using namespace DuiLib;

#ifndef LAUNCHER_PUBLISHER_SITE_TEXT
#define LAUNCHER_PUBLISHER_SITE_TEXT "https://www.vexaorvane.com"
#endif

namespace {

const wchar_t kSettingPage[] = L"launcher_settingNew";

} // namespace

LAUNCHER_SETTING_MESSAGE_MAP(CSettingWnd)

CSettingWnd::CSettingWnd()
{
    // Each pair is stored as (display name, code), swapped from the map's (code, name) order.
    for (const auto& language : LanguageDisplayNames) m_languages.emplace_back(language.second, language.first);
}

CSettingWnd::~CSettingWnd() = default;

LPCTSTR CSettingWnd::GetWindowClassName() const
{
    return L"CSettingWnd";
}

CDuiString CSettingWnd::GetSkinFile()
{
    return L"XML_SET";
}

LRESULT CSettingWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    // m_netTryWnd is cleared, so a repeated WM_CLOSE posts nothing more.
    if (uMsg == WM_CLOSE && m_netTryWnd != nullptr) {
        // The diagnosis window's loop runs inside this dialog's: it ends first, and the
        // end of this dialog's own loop follows.
        ::PostMessageW(m_netTryWnd, WM_CLOSE, 0, 0);
        m_netTryWnd = nullptr;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CSettingWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    return 0;
}

void CSettingWnd::SetData(std::wstring launcherVersion, std::wstring latestGameVersion, bool updateAllowed,
                          std::wstring userAgreementUrl, std::wstring privacyUrl, int64_t startTimeMs)
{
    m_launcherVersion = std::move(launcherVersion);
    m_latestGameVersion = std::move(latestGameVersion);
    m_updateAllowed = updateAllowed;
    // Only empty addresses are replaced; any other address is kept as given.
    m_userAgreementUrl = userAgreementUrl.empty() ? DefaultUserAgreementUrl() : std::move(userAgreementUrl);
    m_privacyUrl = privacyUrl.empty() ? DefaultPrivacyUrl() : std::move(privacyUrl);
    m_startTimeMs = startTimeMs;
}

std::wstring CSettingWnd::DefaultUserAgreementUrl()
{
    return LAUNCHER_WIDEN(LAUNCHER_PUBLISHER_SITE_TEXT) L"/dieu-khoan";
}

std::wstring CSettingWnd::DefaultPrivacyUrl()
{
    return LAUNCHER_WIDEN(LAUNCHER_PUBLISHER_SITE_TEXT) L"/bao-mat";
}

bool CSettingWnd::NeedHandleConfig()
{
    // Logs on every call, whatever the answer.
    LOG_INFO_W(L"配置文件改动需要处理");
    return m_okPressed;
}

int64_t CSettingWnd::CostMs() const
{
    return CurrentTimeMs() - m_startTimeMs;
}

void CSettingWnd::PostCostEvent(const wchar_t* eventId)
{
    CEventParams params;
    params["cost"] = Json::Int64(CostMs());
    CCountData::GetInstance()->PostLogData_New(true, eventId, kSettingPage, CompactJson(params));
}
