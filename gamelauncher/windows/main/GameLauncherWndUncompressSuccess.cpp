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

// The step after the unpacked package, for the version its unpack began for.
UnpackFinishResult FinishPackage(std::vector<std::wstring> queue, const std::wstring& file,
                                 std::vector<FileMd5Item> records, const FileMd5Item& record,
                                 const std::string& version, int64_t startTimeMs)
{
    UnpackFinishRequest request;
    request.unpackQueue = std::move(queue);
    request.currentUnpackFile = file;
    request.unpackRecords = std::move(records);
    request.record = record;
    request.gameVersion = version;
    request.startTimeMs = startTimeMs;
    return FinishUnpackedPackage(request);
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
    // The version of the answer this package was unpacked for, whatever the answer is now.
    const UnpackFinishResult finish = FinishPackage(m_unpackQueue, m_currentUnpackFile, m_unpackRecords,
                                                    m_currentUnpackRecord, m_currentUnpackVersion, m_startTimeMs);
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
        const UnpackFinishResult finish = FinishPackage({m_currentUnpackFile}, m_currentUnpackFile, m_unpackRecords,
                                                        m_currentUnpackRecord, m_currentUnpackVersion, m_startTimeMs);
        DeleteUnpackedPackage(m_currentUnpackFile);
        CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
        runtime->m_gameVersion = finish.gameVersion;
        runtime->SaveConfig();
        RemoveUnpackMarker();
    }
    ::PostMessageW(m_hWnd, WM_INIT_GAME_CONFIG, 0, 0);
}
