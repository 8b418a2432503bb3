#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "UnpackMarker.h"
#include "UnpackRecords.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

namespace {

// The package is deleted only once its unpack is recorded: an interruption before that
// finds it again and unpacks it once more.
void DeleteUnpackedPackage(const std::wstring& path)
{
    if (!ForceDeleteFile(path))
        LOG_ERROR(FormatString("the unpacked package could not be deleted: %s (system error %lu)",
                               WStringToUtf8(path).c_str(), static_cast<unsigned long>(GetLastError())));
}

} // namespace

void CGameLauncherWnd::UncompressSuccess()
{
    LOG_INFO("解压成功");
    m_unpackActive = false;
    if (!IsCurrentRoad(m_unpackGeneration)) {
        FinishStaleUnpack(true);
        return;
    }
    UnpackFinishRequest request;
    request.unpackQueue = m_unpackQueue;
    request.currentUnpackFile = m_currentUnpackFile;
    request.unpackRecords = m_unpackRecords;
    request.record = m_currentUnpackRecord;
    // The version of the answer this package was unpacked for, whatever the answer is now.
    request.gameVersion = m_currentUnpackVersion;
    request.startTimeMs = m_startTimeMs;
    const UnpackFinishResult finish = FinishUnpackedPackage(request);
    m_unpackQueue = finish.unpackQueue;
    m_unpackRecords = finish.unpackRecords;
    DeleteUnpackedPackage(m_currentUnpackFile);
    if (finish.more) {
        ++m_unpackedCount;
        UncompressGame();
        return;
    }

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameVersion = finish.gameVersion;
    runtime->SaveConfig();
    // Records, version and package are done: from here the folder is the install.
    RemoveUnpackMarker();
    if (m_labStep != nullptr) m_labStep->SetText(finish.versionLine.c_str());
    AddGamesToFirewall();
    for (CControlUI* control :
         std::initializer_list<CControlUI*>{m_uncompressProgress, m_downProgress, m_labelUncompress}) {
        if (control != nullptr) control->SetVisible(false);
    }
    if (m_btnStartGame != nullptr) m_btnStartGame->SetEnabled(true);
    ShowStateButton(m_btnStartGame);
    SetAutoExecuteBtn(m_btnStartGame);
    m_isIdle = 1;
    ::FlashWindow(m_hWnd, TRUE);
    DoLifecycleSteps(finish.steps, m_checkGeneration.Current());
}

void CGameLauncherWnd::FinishStaleUnpack(bool unpacked)
{
    LOG_INFO(FormatString("the unpack of an earlier check (%d) ended (%s); a new check decides what is shown",
                          m_unpackGeneration, unpacked ? "unpacked" : "failed"));
    if (m_closeRequested) return;
    if (unpacked) {
        // The files are out: recorded with the version they were unpacked for, as the
        // last package of that check, whatever the newer check has queued since.
        UnpackFinishRequest request;
        request.unpackQueue = {m_currentUnpackFile};
        request.currentUnpackFile = m_currentUnpackFile;
        request.unpackRecords = m_unpackRecords;
        request.record = m_currentUnpackRecord;
        request.gameVersion = m_currentUnpackVersion;
        request.startTimeMs = m_startTimeMs;
        const UnpackFinishResult finish = FinishUnpackedPackage(request);
        DeleteUnpackedPackage(m_currentUnpackFile);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameVersion = finish.gameVersion;
        runtime->SaveConfig();
        RemoveUnpackMarker();
    }
    ::PostMessageW(m_hWnd, WM_INIT_GAME_CONFIG, 0, 0);
}
