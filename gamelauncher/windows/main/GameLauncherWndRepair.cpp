/*
 * Checks the game files and downloads the ones that need repair. OnRepairGame resets the controls
 * and starts DiffGameFilesThread, which runs RunRepairCheck, stores the list in the shared
 * CRepairCheckBox and only then posts the result's messages. OnDownloadRepairFiles takes the list
 * from the box. An empty list reports that everything is normal and restores the start button;
 * otherwise the window switches to download view and StartRepairDownload runs on the pool. Its
 * callbacks forward to CRepairReporter, which posts messages back, and the message handlers update
 * the bar, speed, item count and final result. m_repairRunning is true from the start of the
 * download until the result or failure arrives.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "CMultiDownloader.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "PathUtil.h"
#include "ProgressTexts.h"
#include "RepairCheck.h"
#include "RepairDownload.h"
#include "RepairWindow.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <memory>

using namespace DuiLib;

namespace {

// What the repair check's worker gets: the request, the window to post to and the box
// for its list.
struct CRepairCheckJob {
    // The handle is all the worker uses of the window; it never touches the window object.
    HWND window = nullptr;
    RepairCheckRequest request;
    // The box is shared with the window, so the list outlives the job and the thread.
    std::shared_ptr<CRepairCheckBox> box;
};

// The page name under which every repair event is posted.
const wchar_t kRepairPage[] = L"repaire_game_files";

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::OnRepairGame()
{
    // An empty install path starts nothing and leaves every control untouched.
    const std::wstring installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    if (installPath.empty()) {
        LOG_INFO_W(L"游戏保存路径为空，无法修复");
        return;
    }
    // Not idle from here on; the settings dialog reads this to turn off its update option.
    m_isIdle = 0;
    ShowStateButton(m_btnStartGame);
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(false);
    if (m_downProgress != nullptr) {
        m_downProgress->SetVisible(false);
        m_downProgress->SetValue(0);
    }
    // m_launcherVersion stays the build's one launcher version (the program's file version
    // is made from the same setting): a repair must not change what the next check sends.
    if (m_labelRemind != nullptr) m_labelRemind->SetVisible(false);
    if (m_labelSpeedText != nullptr) m_labelSpeedText->SetVisible(false);
    for (CLabelUI* label : {m_labelSpeed, m_labelTime, m_labelPercent})
        if (label != nullptr) label->SetText(L"");
    // The text is kept for the progress label, which later adds counts to it.
    m_repairCheckText = CResourceRegistry::GetInstance()->GetText(L"CHECK_FILE_RESOURCES");
    if (m_labelRepairGame != nullptr) {
        m_labelRepairGame->SetText(FormatWString(L"%s..  ", m_repairCheckText.c_str()).c_str());
        m_labelRepairGame->SetVisible(true);
    }
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(true);
    }

    // The box is created once and reused by every later repair.
    if (!m_repairCheckBox) m_repairCheckBox = std::make_shared<CRepairCheckBox>();
    auto job = std::make_unique<CRepairCheckJob>();
    job->window = m_hWnd;
    job->box = m_repairCheckBox;
    job->request.installPath = installPath;
    job->request.gameInfo = m_gameInfo;
    // The check watches m_hashStop, so the close can stop it part way.
    job->request.stop = &m_hashStop;
    HWND window = m_hWnd;
    // The post function captures only the window handle, not the window object.
    job->request.post = [window](UINT message, WPARAM wParam, LPARAM lParam) {
        ::PostMessageW(window, message, wParam, lParam);
    };
    StartJobThread("repair check", DiffGameFilesThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::DiffGameFilesThread(LPVOID parameter)
{
    // The worker owns the job and frees it when it returns.
    std::unique_ptr<CRepairCheckJob> job(static_cast<CRepairCheckJob*>(parameter));
    RepairCheckResult result = RunRepairCheck(job->request);
    // A check that the close stopped posts nothing: the window is going away.
    if (result.stopped) return 0;
    // The list first, the message that hands it over second.
    if (!result.configFailed) job->box->Put(std::move(result.repairFiles), result.repairTotalSize);
    // The worker acts only on PostMsg steps; steps of any other kind are skipped here.
    for (const LifecycleStep& step : result.steps) {
        if (step.kind == LifecycleStep::Kind::PostMsg)
            ::PostMessageW(job->window, step.message, step.wParam, step.lParam);
    }
    return 0;
}

// Sends one repair-page event; type is 1 after files were repaired and 0 when none needed repair,
// and cost is milliseconds since startup.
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
    // The message carries a heap string that this handler frees, even when the label is missing; a
    // null pointer shows nothing.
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
    // A negative remaining time skips the whole update, speed included.
    if (seconds < 0) return;
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(RepairSpeedText(static_cast<double>(bytesPerSecond)).c_str());
    if (m_labelTime != nullptr) m_labelTime->SetText(RepairTimeText(seconds, Text(L"TIME_OVER_ONEDAY")).c_str());
}

void CGameLauncherWnd::OnRepairResult(LPARAM failure)
{
    // The running flag is cleared before the branch, so both outcomes end the repair.
    m_repairRunning = false;
    if (failure != 0) {
        OnRepairFailed();
        return;
    }
    // The view event goes before the box and the click event after it, both with type 1.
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
    // With 3 files the label reads "1 / 3 ", "2 / 3 " and "3 / 3 "; only the last one sets the bar
    // and taskbar to 100.
    ++m_repairDoneCount;
    const int total = static_cast<int>(m_repairFiles.size());
    if (m_labelRepairNum != nullptr)
        m_labelRepairNum->SetText(FormatWString(L"%d / %d ", m_repairDoneCount, total).c_str());
    if (m_repairDoneCount == total) {
        if (m_downProgress != nullptr) m_downProgress->SetValue(100);
        SetTaskbarProgressValue(100);
    }
}

// A failed config read hides the check's controls and returns to idle with the start button
// enabled.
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

void CGameLauncherWnd::OnDownloadRepairFiles()
{
    // Take fills m_repairFiles and m_repairTotalSize from the box; without a box both keep their
    // previous values.
    if (m_repairCheckBox) m_repairCheckBox->Take(m_repairFiles, m_repairTotalSize);
    const int count = static_cast<int>(m_repairFiles.size());

    // An empty list means nothing needs repair: two events around a message box, then the controls
    // are restored.
    if (m_repairFiles.empty()) {
        PostRepairPageEvent(L"repaire_game_files.windows.view", 0, m_startTimeMs);
        ShowErrorMsg(Text(L"ASSET_REPAIR"), Text(L"ALL_DATA_NORMAL"), false, false, false);
        PostRepairPageEvent(L"repaire_game_files.complete.click", 0, m_startTimeMs);
        // A close requested while the box was up skips restoring the controls.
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

    // The item count restarts at zero for this download, matching the "0 / count" label.
    m_repairDoneCount = 0;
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
    // The reporter is created once; it captures only the window handle, and a failed post returns
    // false.
    if (!m_repairReporter) {
        HWND window = m_hWnd;
        // A message that cannot be posted (the window is gone) tells the reporter so, which
        // then frees what the message would have carried.
        m_repairReporter = std::make_shared<CRepairReporter>([window](UINT message, WPARAM wParam, LPARAM lParam) {
            return ::PostMessageW(window, message, wParam, lParam) != FALSE;
        });
    }
    RepairCallbacks callbacks;
    // The callbacks capture the window and only forward to the reporter, which posts to the
    // window.
    callbacks.progress = [this](long long total, long long done) { UpdateProgress(total, done); };
    callbacks.speed = [this](long long speed, long long left) { UpdateSpeed(speed, left); };
    callbacks.result = [this](int code, const std::string& text) { DownloadGameResult(code, text); };
    callbacks.item = [this](const DownloadItem& item, const tagDownloadItemResult& result) {
        UpdateDownloadItemResult(item, result);
    };
    // The flag is set before the download starts, so a result arriving quickly still finds it
    // true.
    m_repairRunning = true;
    // The pool takes the current speed limit as text; HandleSettingConfig changes it later if the
    // setting changes.
    StartRepairDownload(*pool, m_repairFiles, callbacks, CGameCilentRuntime::GetInstance()->m_speedLimit);
}

void CGameLauncherWnd::UpdateProgress(int64_t totalBytes, int64_t downloadedBytes)
{
    // A negative downloaded size is stored as 0, but the reporter gets the raw values.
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
