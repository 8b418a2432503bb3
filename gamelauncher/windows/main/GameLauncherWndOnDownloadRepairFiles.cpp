/*
 * Starts the repair download of the files the user chose, or ends the repair when there are none.
 * With no files it reports that all data is normal and returns the window to idle, unless a close
 * was requested during the dialog. Otherwise it resets the counters and progress widgets and shows
 * the stop button. It then starts the pool with callbacks that forward progress, speed, results
 * and each file's outcome to m_repairReporter, which posts them to the window.
 */
#include "CGameLauncherWnd.h"

#include "CMultiDownloader.h"
#include "Logger.h"
#include "RepairWindow.h"
#include "RepairDownload.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::OnDownloadRepairFiles()
{
    // Take fills m_repairFiles and m_repairTotalSize, so the count must be read after it.
    if (m_repairCheckBox) m_repairCheckBox->Take(m_repairFiles, m_repairTotalSize);
    const int count = static_cast<int>(m_repairFiles.size());

    if (m_repairFiles.empty()) {
        PostRepairPageEvent(L"repaire_game_files.windows.view", 0, m_startTimeMs);
        ShowErrorMsg(Text(L"ASSET_REPAIR"), Text(L"ALL_DATA_NORMAL"), false, false, false);
        PostRepairPageEvent(L"repaire_game_files.complete.click", 0, m_startTimeMs);
        // A close requested while the dialog was open skips restoring the idle UI.
        if (m_closeRequested) return;
        for (CControlUI* control : std::initializer_list<CControlUI*>{
                 m_uncompressProgress, m_downProgress, m_labelUncompress, m_labelRepairGame, m_repairDetail}) {
            if (control != nullptr) control->SetVisible(false);
        }
        if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
        ShowStateButton(m_btnStartGame);
        m_isIdle = 1;
        ::FlashWindow(m_hWnd, TRUE);
        return;
    }

    m_repairDoneCount = 0;
    // The counter starts at zero of the total, e.g. "0 / 12" for 12 files.
    if (m_labelRepairNum != nullptr) m_labelRepairNum->SetText(FormatWString(L"%d / %d", 0, count).c_str());
    if (m_labelRepairGame != nullptr) m_labelRepairGame->SetVisible(false);
    for (CControlUI* control : std::initializer_list<CControlUI*>{m_labelRemind, m_labelSpeed, m_labelSpeedText,
                                                                  m_labelTime, m_labelPercent}) {
        if (control != nullptr) control->SetVisible(true);
    }
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(L"0Kb/s");
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(false);
    }
    ShowStateButton(m_btnStopDownload);
    if (m_downProgress != nullptr) {
        m_downProgress->SetValue(0);
        m_downProgress->SetVisible(true);
    }
    if (m_repairDetail != nullptr) m_repairDetail->SetVisible(true);

    std::shared_ptr<CMultiDownloader> pool = RepairPool(m_repairDownloader);
    m_repairDownloadedSize = 0;
    // The reporter is made once and reused by later repairs; its post function tests the window by
    // its handle, not by this object.
    if (!m_repairReporter) {
        HWND window = m_hWnd;
        // A message that cannot be posted (the window is gone) tells the reporter so, which
        // then frees what the message would have carried.
        m_repairReporter = std::make_shared<CRepairReporter>([window](UINT message, WPARAM wParam, LPARAM lParam) {
            return ::PostMessageW(window, message, wParam, lParam) != FALSE;
        });
    }
    RepairCallbacks callbacks;
    callbacks.progress = [this](long long total, long long done) { UpdateProgress(total, done); };
    callbacks.speed = [this](long long speed, long long left) { UpdateSpeed(speed, left); };
    callbacks.result = [this](int code, const std::string& text) { DownloadGameResult(code, text); };
    callbacks.item = [this](const DownloadItem& item, const tagDownloadItemResult& result) {
        UpdateDownloadItemResult(item, result);
    };
    // Set before the start, so a pause click during the repair targets the repair pool.
    m_repairRunning = true;
    StartRepairDownload(*pool, m_repairFiles, callbacks, CGameCilentRuntime::GetInstance()->m_speedLimit);
}

void CGameLauncherWnd::UpdateProgress(int64_t totalBytes, int64_t downloadedBytes)
{
    // A negative count is stored as 0, but the reporter still gets the raw value.
    m_repairDownloadedSize = downloadedBytes < 0 ? 0 : downloadedBytes;
    m_repairReporter->UpdateProgress(totalBytes, downloadedBytes);
}

void CGameLauncherWnd::UpdateSpeed(int64_t bytesPerSecond, int64_t secondsLeft)
{
    m_repairReporter->UpdateSpeed(bytesPerSecond, secondsLeft);
}

void CGameLauncherWnd::DownloadGameResult(int code, std::string text)
{
    m_repairReporter->DownloadGameResult(code, text);
}

void CGameLauncherWnd::UpdateDownloadItemResult(const DownloadItem& item, const tagDownloadItemResult& result)
{
    m_repairReporter->UpdateDownloadItemResult(item, result);
}
