/*
 * Updates the window's download and unpack progress and handles their failures. OnDownloadProgress
 * posts the percent instead of touching controls, and OnDownloadProgressMessage then updates the
 * label, bar, taskbar, speed and remaining time from the downloader. Unpack progress is turned
 * into an overall percent across all packages. A failed unpack from an older generation is
 * finished quietly, while a current one reports whether disk space ran short. A failed download
 * cancels, re-enables continuing and marks the window idle.
 */
#include "CGameLauncherWnd.h"

#include "GameData.h"
#include "Logger.h"
#include "ProgressTexts.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

namespace {

using resourcetext::Text;

} // namespace

void CGameLauncherWnd::OnDownloadProgress(int percent)
{
    // While paused nothing is posted, so the bar and labels keep their last values.
    if (m_downloadPaused != 0) return;
    ::PostMessageW(m_hWnd, WM_GAME_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
}

int CGameLauncherWnd::IsDownloadPaused()
{
    return m_downloadPaused;
}

void CGameLauncherWnd::OnDownloadProgressMessage(int percent)
{
    // A percent of 42 is shown as "42%".
    if (m_labelPercent != nullptr) m_labelPercent->SetText(FormatWString(L"%d%%", percent).c_str());
    if (m_downProgress != nullptr) m_downProgress->SetValue(percent);
    SetTaskbarProgressValue(percent);
    if (m_labelSpeed != nullptr) m_labelSpeed->SetText(DownloadSpeedText(m_downloader.GetSpeed()).c_str());
    if (m_labelTime != nullptr) m_labelTime->SetText(m_downloader.GetRemainTimeText().c_str());
}

void CGameLauncherWnd::OnUncompressProgress(int percent)
{
    // The percent for the current package is combined with how many of m_packageCount are already
    // unpacked.
    const int overall = OverallUnpackPercent(percent, m_unpackedCount, m_packageCount);
    if (m_uncompressProgress != nullptr) m_uncompressProgress->SetValue(overall);
    if (m_labelUncompress != nullptr)
        m_labelUncompress->SetText(FillLanguageText(Text(L"UNCOMPRESS_ING"), {std::to_wstring(overall)}).c_str());
}

void CGameLauncherWnd::OnUncompressFailed()
{
    // It is cleared before the generation check, so both stale and current failures end the active
    // unpack.
    m_unpackActive = false;
    // The note of the unpack stays: the next check unpacks the package again.
    if (!IsCurrentRoad(m_unpackGeneration)) {
        FinishStaleUnpack(false);
        return;
    }
    const UnpackSpace space =
        CheckUnpackSpace(CGameCilentRuntime::GetInstance()->m_gameSavePath, m_package.uncompressedSize);
    std::wstring title;
    std::wstring message;
    // When space is short, the needed size is shown to one decimal, so 2048.46 MB appears as
    // "2048.5".
    if (!space.enough) {
        title = Text(L"HINT_INSTALL");
        message =
            FillLanguageText(Text(L"GAME_INSTALL_FILE_FAILED_EXCEPTION"), {FormatWString(L"%0.1lf", space.neededMb)});
    } else {
        title = Text(L"HINT");
        message = Text(L"GAME_INSTALL_FILE_EXCEPTION");
    }
    // The package file, the queues and the records stay as they are: the note of the
    // unpack makes the next start unpack the package again, so closing loses nothing.
    LOG_ERROR_W(L"the unpack failed, shown: " + message + L" (" + m_currentUnpackFile + L" into " +
                CGameCilentRuntime::GetInstance()->m_gameSavePath +
                FormatWString(L", free %.0lf MB measured at %s, %.1lf MB needed)", space.freeMb,
                              space.measuredPath.c_str(), space.neededMb));
    ShowErrorMsg(title, message, true, false, false);
}

void CGameLauncherWnd::OnGameDownloadFailed()
{
    // The download is cancelled first; only after that are continuing, idle and the error state
    // set.
    OnCancleDownloadBtnClick();
    if (m_btnContinueDownload != nullptr) m_btnContinueDownload->SetEnabled(true);
    m_isIdle = 1;
    ShowErrorMsg(Text(L"COMMON_DOWNLOAD_ERROR"), m_downloadErrorText, false, false, false);
    SetTaskbarProgressState(TBPF_ERROR);
}

void CGameLauncherWnd::OnHttpRequestFailed(int status)
{
    // The HTTP status is put into the text and the title is left empty.
    ShowErrorMsg(L"", FillLanguageText(Text(L"CANT_SEND_HTTP_CONNECT"), {std::to_wstring(status)}), false, true, false);
}
