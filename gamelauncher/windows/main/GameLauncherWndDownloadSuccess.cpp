/*
 * Handles a finished download on the UI thread. It records the URL, queues the file's local path
 * once for unpacking, and advances the progress. It then either starts the next queued download or
 * switches the view to the package check and starts the package hashing worker.
 */
#include "CGameLauncherWnd.h"

#include "InstallState.h"
#include "Logger.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <algorithm>

using namespace DuiLib;

void CGameLauncherWnd::DownloadSuccess()
{
    const std::string url = WStringToUtf8(m_currentDownloadUrl);
    // Every finished URL is appended, including repeats.
    m_downloadedUrls.push_back(url);
    LOG_INFO("下载成功：" + url);

    // The queue holds main addresses, so the file is the one the worker wrote for every address.
    std::wstring localPath;
    // If PackageLocalPath fails, nothing is queued, yet the package count below still grows.
    if (PackageLocalPath(CGameCilentRuntime::GetInstance()->m_gameSavePath, url, localPath) &&
        std::find(m_unpackQueue.begin(), m_unpackQueue.end(), localPath) == m_unpackQueue.end())
        m_unpackQueue.push_back(localPath);
    ++m_packageCount;

    // Only the main package URL adds its size; other URLs leave the downloaded total unchanged.
    if (url == m_package.url) m_downloadedSize += m_package.size;
    m_downloader.SetJobDone(m_downloadedSize);

    // Only the first matching entry is removed, and the queue's front becomes the next download.
    const auto done = std::find(m_downloadQueue.begin(), m_downloadQueue.end(), url);
    if (done != m_downloadQueue.end()) m_downloadQueue.erase(done);
    m_currentDownloadUrl.clear();
    if (!m_downloadQueue.empty()) m_currentDownloadUrl = Utf8ToWString(m_downloadQueue.front());

    if (!m_currentDownloadUrl.empty()) {
        // Clears the pause that StopWorkers sets to 1.
        m_downloadPaused = 0;
        LOG_INFO_W(L"继续下载：" + m_currentDownloadUrl);
        ReportDownloadDetail();
        StartDownloadWorker();
        return;
    }

    SetTaskbarProgressState(TBPF_NOPROGRESS);
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    ShowStateButton(m_btnStartGame);
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    if (m_labelCompareMd5 != nullptr) m_labelCompareMd5->SetVisible(true);
    // The dots follow the package check's own text, not that of the check before the download.
    m_checkingText = CResourceRegistry::GetInstance()->GetText(L"COMPARE_MD5");
    if (m_downProgress != nullptr) {
        m_downProgress->SetValue(0);
        m_downProgress->SetVisible(false);
    }
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent}) {
        if (label != nullptr) label->SetText(L"");
    }
    // CompareAllFileMd5 disarms this timer once the comparison runs.
    ArmTimer(TIMER_COMPARE_MD5_DOTS, kCompareMd5DotsPeriodMs);
    ReportLauncherStatus(kStatusComparePackageMd5, LauncherStatusText(kStatusComparePackageMd5));
    StartPackageHashWorker();
    LOG_INFO_W(L"所有文件下载完毕，开始比较文件MD5");
}
