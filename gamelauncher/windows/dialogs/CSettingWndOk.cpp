/*
 * Commits the settings dialog. OnOkBtn first applies a picked language, then copies each control's
 * state into the runtime singleton and saves the configuration. It next posts a confirm event with
 * the chosen values and the per-setting events, and closes the dialog with result 1. The speed
 * limit is kept as text and forced into 100 to 10240 by ClampSpeedLimitText, both when the edit
 * loses focus and again on confirm.
 */
#include "CSettingWnd.h"
#include "events/EventParams.h"

#include "CErrorMsgWnd.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathText.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <climits>
#include <cwctype>

using namespace DuiLib;

namespace {

const UINT kOkResultOk = 1;
// A set limit is clamped into this range; "0" is stored separately and means no limit.
const int kSpeedMin = 100;
const int kSpeedMax = 10240;
const wchar_t kOkSettingPage[] = L"launcher_settingNew";

using resourcetext::Text;

bool IsChecked(COptionUI* option)
{
    // A missing control counts as unchecked.
    return option != nullptr && option->IsSelected();
}

std::wstring ControlText(CControlUI* control)
{
    return control != nullptr ? std::wstring(control->GetText().c_str()) : std::wstring();
}

// The leading decimal digits of text, saturating at INT_MAX; 0 without digits.
long long LeadingNumber(const std::wstring& text)
{
    // Spaces are skipped and reading stops at the first non-digit: "  250kb" gives 250, while "-5"
    // and "abc" give 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // The bound is checked after each digit, so the long long cannot overflow however long the
        // run of digits is.
        if (value > INT_MAX) return INT_MAX;
    }
    return value;
}

} // namespace

std::wstring ClampSpeedLimitText(const std::wstring& text)
{
    // Examples: "50" becomes "100", "20000" becomes "10240", and "abc" reads as 0 and becomes
    // "100"; any text therefore yields a value in range.
    long long value = LeadingNumber(text);
    if (value < kSpeedMin) value = kSpeedMin;
    if (value > kSpeedMax) value = kSpeedMax;
    return FormatWString(L"%d", static_cast<int>(value));
}

void CSettingWnd::OnKillFocus(TNotifyUI& msg)
{
    // Only the speed edit's focus loss is handled. An emptied edit stays empty, which OnOkBtn
    // reads as no limit.
    if (msg.pSender == nullptr || msg.pSender != m_edSpeedVal) return;
    const std::wstring text = ControlText(m_edSpeedVal);
    if (text.empty()) return;
    m_edSpeedVal->SetText(ClampSpeedLimitText(text).c_str());
}

void CSettingWnd::OnOkBtn()
{
    // The language goes first, because it may hide this window and run its own modal prompt before
    // anything is saved.
    ApplyLanguageChange();
    LOG_INFO_W(L"点击设置界面确定按钮");
    m_okPressed = true;
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();

    const bool autoStart = IsChecked(m_cbAutoStart);
    runtime->m_autoStart = autoStart ? L"true" : L"false";
    LOG_INFO_W(L"开机启动：" + runtime->m_autoStart);
    const bool showAfterGame = IsChecked(m_showAfterGame);
    runtime->m_startAfterGame = showAfterGame ? L"true" : L"false";
    LOG_INFO_W(L"游戏退出后启动：" + runtime->m_startAfterGame);
    const bool minimize = IsChecked(m_cbMinimizeSys);
    runtime->m_closeType = minimize ? L"1" : L"2";
    LOG_INFO_W(L"关闭是否最小化到托盘：" + runtime->m_closeType);

    // A checked limit with a typed value is clamped and stored. A checked limit with an empty edit
    // and an unchecked limit both store "0".
    const bool limited = IsChecked(m_cbSpeedVal);
    const std::wstring speedText = ControlText(m_edSpeedVal);
    if (limited && !speedText.empty()) {
        runtime->m_speedLimit = ClampSpeedLimitText(speedText);
        LOG_INFO_W(L"设置限速：" + runtime->m_speedLimit);
    } else if (limited) {
        runtime->m_speedLimit = L"0";
    } else {
        LOG_INFO_W(L"设置限速0");
        runtime->m_speedLimit = L"0";
    }

    // m_elNotify is null when InitWindow dropped the pre-download section; the stored switch and
    // path are then left as they were.
    if (m_elNotify != nullptr) {
        runtime->m_enableAutoDown = IsChecked(m_cbEnableAutoDown) ? 1 : 0;
        LOG_INFO_W(L"预约下载开关：" + std::to_wstring(runtime->m_enableAutoDown));
        const std::wstring path = GetPathText(m_edtAutoDownPath);
        runtime->m_autoDownPath = WStringToUtf8(path);
        LOG_INFO_W(L"预约下载路径：" + path);
    }

    // The configuration is saved before the events are built, and the events read the stored
    // values back.
    runtime->SaveConfig();
    LOG_INFO_W(L"保存配置文件");

    CEventParams params;
    params["is_auto_run"] = autoStart ? 1 : 0;
    params["is_quitGame_pop"] = showAfterGame ? 1 : 0;
    params["close_setting"] = minimize ? 1 : 0;
    // The flag reports the option's state even when an empty edit stored "0". The value is parsed
    // back from the stored text, e.g. "2048" gives 2048 and "0" gives 0.
    params["is_download_speedLimit"] = limited;
    params["speedLimit_value"] = static_cast<int>(LeadingNumber(runtime->m_speedLimit));
    params["auto_down_path"] = runtime->m_autoDownPath;
    params["auto_down_switch"] = runtime->m_enableAutoDown;
    params["cost"] = Json::Int64(CostMs());
    CCountData::GetInstance()->PostLogData_New(true, L"launcher_settingNew.setting_confirm.click", kOkSettingPage,
                                               CompactJson(params));
    ReportSettingEvents();
    Close(kOkResultOk);
}

void CSettingWnd::ReportSettingEvents()
{
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    CCountData* events = CCountData::GetInstance();
    const bool autoStart = IsChecked(m_cbAutoStart);
    if (autoStart) events->PostLogData_New(true, L"launcher_settingNew.auto_start_enable.api", kOkSettingPage, "");
    // The auto-download event follows the runtime's switch, which may be a value this dialog left
    // unchanged. The reservation event also needs the auto-start box and m_reserveGameSwitch.
    if (runtime->m_enableAutoDown != 0) {
        events->PostLogData_New(true, L"launcher_settingNew.auto_download_enable.api", kOkSettingPage, "");
        if (autoStart && runtime->m_reserveGameSwitch != 0)
            events->PostLogData_New(true, L"launcher_settingNew.reserved_success.api", kOkSettingPage, "");
    }
}

void CSettingWnd::ApplyLanguageChange()
{
    // The combo box shows English for a stored language the list lacks; that is no
    // choice of the user's, so the stored language stays until an item is picked.
    if (!m_languagePicked || m_langCombo == nullptr) return;
    CControlUI* item = m_langCombo->GetItemAt(m_languageIndex);
    // An index with no item ends the change with nothing stored.
    if (item == nullptr) return;
    const std::wstring code = item->GetUserData().c_str();
    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    // Picking the language already stored changes nothing, not even the window's visibility.
    if (code == runtime->m_language) return;

    // The window is hidden before the prompt. The runtime takes the new code even when the
    // registry write below fails; the failure only posts an event with the key path and value.
    ShowWindow(false);
    runtime->m_language = code;
    const std::wstring keyPath = FormatWString(L"SOFTWARE\\%s", kGameCode);
    CRegistry registry;
    if (registry.WriteString(keyPath, L"Language", code) != ERROR_SUCCESS) {
        CEventParams params;
        params["path"] = WStringToUtf8(keyPath);
        params["key_value"] = "Language : " + WStringToUtf8(code);
        CCountData::GetInstance()->PostLogData_New(true, L"launcher_settingNew.write_regedit.failed", kOkSettingPage,
                                                   CompactJson(params));
    }

    CErrorMsgWnd box;
    box.SetMsgInfo(L"", Text(L"CHANGE_LOCAL_LANG"), false, true);
    const std::wstring caption = Text(L"DLG_POP_CONFIRM");
    // If the prompt cannot be made, m_restartRequested keeps its earlier value and the dialog
    // stays hidden.
    if (box.Create(m_hWnd, caption.c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE) == nullptr) return;
    box.ShowModal();
    // The choice made in the prompt is kept in m_restartRequested.
    m_restartRequested = box.m_restartChosen;
}
