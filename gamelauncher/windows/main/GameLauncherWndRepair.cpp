#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "LauncherEvents.h"
#include "ProgressTexts.h"
#include "RepairWindow.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "resource/CResourceRegistry.h"

#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

const wchar_t kRepairPage[] = L"repaire_game_files";

using resourcetext::Text;

} // namespace

void PostRepairPageEvent(const wchar_t* eventId, int type, int64_t startTimeMs)
{
    CEventParams params;
    params["type"] = type;
    params["cost"] = Json::Int64(CurrentTimeMs() - startTimeMs);
    CCountData::GetInstance()->PostLogData_New(true, eventId, kRepairPage, CompactJson(params));
}

void CGameLauncherWnd::OnRepairCheckProgress(int checked, int listed)
{
    if (m_uncompressProgress != nullptr) m_uncompressProgress->SetValue(RepairCheckPercent(checked, listed));
    if (m_labelRepairGame != nullptr)
        m_labelRepairGame->SetText(FormatWString(L"%s %d / %d ", m_repairCheckText.c_str(), checked, listed).c_str());
}

void CGameLauncherWnd::OnRepairSizeText(std::wstring* text)
{
    std::unique_ptr<std::wstring> owned(text);
    if (owned && m_labelRepairSize != nullptr) m_labelRepairSize->SetText(owned->c_str());
}

void CGameLauncherWnd::OnRepairProgress(int percent)
{
    if (m_labelPercent != nullptr) m_labelPercent->SetText(FormatWString(L"%d%%", percent).c_str());
    if (m_downProgress != nullptr) m_downProgress->SetValue(percent);
    SetTaskbarProgressValue(percent);
}

void CGameLauncherWnd::OnRepairSpeed(WPARAM bytesPerSecond, LPARAM secondsLeft)
{
    const long long seconds = static_cast<long long>(secondsLeft);
    if (seconds < 0) return;
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(RepairSpeedText(static_cast<double>(bytesPerSecond)).c_str());
    if (m_labelTime != nullptr) m_labelTime->SetText(RepairTimeText(seconds, Text(L"TIME_OVER_ONEDAY")).c_str());
}

void CGameLauncherWnd::OnRepairResult(LPARAM failure)
{
    m_repairRunning = false;
    if (failure != 0) {
        OnRepairFailed();
        return;
    }
    PostRepairPageEvent(L"repaire_game_files.windows.view", 1, m_startTimeMs);
    ShowErrorMsg(Text(L"ASSET_REPAIR"), Text(L"ASSET_REPAIR_DONE"), false, false, false);
    PostRepairPageEvent(L"repaire_game_files.complete.click", 1, m_startTimeMs);
    ShowReadyToPlay();
}

void CGameLauncherWnd::OnRepairFailed()
{
    m_repairRunning = false;
    ResetToStartState();
    ShowErrorMsg(Text(L"ASSET_REPAIR"), Text(L"ASSET_REPAIR_DOWNLOAD_FAILD"), false, true, true);
}

void CGameLauncherWnd::OnRepairItemDone()
{
    ++m_repairDoneCount;
    const int total = static_cast<int>(m_repairFiles.size());
    if (m_labelRepairNum != nullptr)
        m_labelRepairNum->SetText(FormatWString(L"%d / %d ", m_repairDoneCount, total).c_str());
    if (m_repairDoneCount == total) {
        if (m_downProgress != nullptr) m_downProgress->SetValue(100);
        SetTaskbarProgressValue(100);
    }
}

void CGameLauncherWnd::OnRepairConfigFailed()
{
    if (m_labelRepairGame != nullptr) m_labelRepairGame->SetVisible(false);
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(false);
    }
    m_isIdle = 1;
    ShowStateButton(m_btnStartGame);
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    ShowErrorMsg(Text(L"ASSET_REPAIR"), Text(L"ASSET_REPAIR_CONFIG_FAILD"), false, true, true);
}
