/*
 * Handles the download panel's pause and continue buttons. PlanPause and PlanContinue pick the
 * target: a running repair pool is paused or resumed in place, while a package transfer restarts
 * through StartDownloadWorker. m_downloadPaused records the paused state between the two clicks.
 */
#include "CGameLauncherWnd.h"

#include "CMultiDownloader.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

void CGameLauncherWnd::OnCancleDownloadBtnClick()
{
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelSpeedText,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(false);
    }
    // A repair pool counts only when it exists and m_repairRunning is set, which
    // OnDownloadRepairFiles sets.
    const PausePlan plan = PlanPause(m_repairDownloader != nullptr, m_repairRunning);
    if (plan.target == PauseTarget::RepairPool) m_repairDownloader->Pause();
    LOG_INFO_W(plan.logText);
    // A package transfer offers continue only once its worker has ended (WM_GAME_DOWNLOAD_PAUSED).
    if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(plan.continueEnabled);
    ShowStateButton(m_btnContinueDownload);
    m_downloadPaused = 1;
}

void CGameLauncherWnd::OnContinueDownloadBtnClick()
{
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelSpeedText,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(true);
    }
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(L"0Kb/s");
    if (m_labelTime != nullptr) m_labelTime->SetText(L"--:--:--");
    const std::wstring& speedLimit = CGameCilentRuntime::GetInstance()->m_speedLimit;
    // The plan gets the speed limit text as well as the repair pool's limit in bytes per second,
    // which is applied before Resume.
    const ContinuePlan plan =
        PlanContinue(m_repairDownloader != nullptr, m_repairRunning, m_isUpdate, m_currentDownloadUrl, speedLimit);
    if (plan.target == PauseTarget::RepairPool) {
        if (!speedLimit.empty()) LOG_INFO_W(L"处理设置限速：" + speedLimit);
        m_repairDownloader->SetSpeedLimit(plan.repairSpeedLimitBytesPerSecond);
        m_repairDownloader->Resume();
    }
    ShowStateButton(MainButtonByName(plan.button));
    // When the plan starts no worker, m_downloadPaused stays 1 and the progress bar keeps its
    // visibility.
    if (!plan.startWorker) return;
    m_downloadPaused = 0;
    if (m_downProgress != nullptr) m_downProgress->SetVisible(true);
    ReportDownloadDetail();
    StartDownloadWorker();
}
