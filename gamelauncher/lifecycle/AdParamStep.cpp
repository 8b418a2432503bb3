/*
 * Removes the game's ad-attribution values from the current user's registry, then reports the
 * launcher's start. Each step's result goes into AdParamOutcome and is logged, and the steps run
 * in order whatever the earlier results were.
 */
#include "AdParamStep.h"

#include <Win32.h>
#include <WinRegistry.h>

#include <exception>

#include "LauncherConstants.h"
#include "Logger.h"
#include "StringUtil.h"
#include "events/AdAttribution.h"

namespace {

void LogRemoval(long result)
{
    if (result == ERROR_SUCCESS) {
        LOG_INFO_W(std::wstring(L"删除注册表广告参数 GameID:") + kGameIdText);
    } else {
        LOG_INFO_W(FormatWString(L"非广告包删除注册表广告参数失败 ERRORCODE: %d GameID: %s", static_cast<int>(result),
                                 kGameIdText));
    }
}

} // namespace

AdParamOutcome RemoveAdParams(const std::wstring& udid)
{
    AdParamOutcome outcome;
    try {
        HKEY key = nullptr;
        outcome.valueResult =
            RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Yonder_VexaGameADInfo", 0, KEY_ALL_ACCESS, &key);
        // The value is deleted only when the key opened; otherwise the open's error is what gets
        // logged.
        if (outcome.valueResult == ERROR_SUCCESS) {
            outcome.valueResult = RegDeleteValueW(key, kGameIdText);
            RegCloseKey(key);
        }
        LogRemoval(outcome.valueResult);
        outcome.clickIdResult = DeleteAdClickIdValue();
        LogRemoval(outcome.clickIdResult);
        outcome.reportResult = ReportLauncherAction(udid, L"start");
        LOG_INFO(FormatString("启动器广告参数上报返回： %d", outcome.reportResult));
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("removing the ad-attribution values failed: ") + e.what());
    }
    return outcome;
}
