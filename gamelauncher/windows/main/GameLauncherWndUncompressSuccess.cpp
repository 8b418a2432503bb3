#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "UnpackRecords.h"
#include "runtime/CGameCilentRuntime.h"

using namespace DuiLib;

void CGameLauncherWnd::UncompressSuccess()
{
    LOG_INFO("解压成功");
    UnpackFinishRequest request;
    request.unpackQueue = m_unpackQueue;
    request.currentUnpackFile = m_currentUnpackFile;
    request.unpackRecords = m_unpackRecords;
    request.record = m_currentUnpackRecord;
    request.gameVersion = m_gameInfo.game_version;
    request.startTimeMs = m_startTimeMs;
    const UnpackFinishResult finish = FinishUnpackedPackage(request);
    m_unpackQueue = finish.unpackQueue;
    m_unpackRecords = finish.unpackRecords;
    if (finish.more) {
        ++m_unpackedCount;
        UncompressGame();
        return;
    }

    CGameCilentRuntime* runtime = CGameCilentRuntime::GetInstance();
    runtime->m_gameVersion = finish.gameVersion;
    runtime->SaveConfig();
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
