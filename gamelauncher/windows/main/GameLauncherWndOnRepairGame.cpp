#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "PathUtil.h"
#include "RepairCheck.h"
#include "RepairWindow.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

using namespace DuiLib;

namespace {

// What the repair check's worker gets: the request, the window to post to and the box
// for its list.
struct CRepairCheckJob {
    HWND window = nullptr;
    RepairCheckRequest request;
    std::shared_ptr<CRepairCheckBox> box;
};

} // namespace

void CGameLauncherWnd::OnRepairGame()
{
    const std::wstring installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    if (installPath.empty()) {
        LOG_INFO_W(L"游戏保存路径为空，无法修复");
        return;
    }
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
    m_repairCheckText = CResourceRegistry::GetInstance()->GetText(L"CHECK_FILE_RESOURCES");
    if (m_labelRepairGame != nullptr) {
        m_labelRepairGame->SetText(FormatWString(L"%s..  ", m_repairCheckText.c_str()).c_str());
        m_labelRepairGame->SetVisible(true);
    }
    if (m_uncompressProgress != nullptr) {
        m_uncompressProgress->SetValue(0);
        m_uncompressProgress->SetVisible(true);
    }

    if (!m_repairCheckBox) m_repairCheckBox = std::make_shared<CRepairCheckBox>();
    auto job = std::make_unique<CRepairCheckJob>();
    job->window = m_hWnd;
    job->box = m_repairCheckBox;
    job->request.installPath = installPath;
    job->request.gameInfo = m_gameInfo;
    job->request.stop = &m_hashStop;
    HWND window = m_hWnd;
    job->request.post = [window](UINT message, WPARAM wParam, LPARAM lParam) {
        ::PostMessageW(window, message, wParam, lParam);
    };
    StartJobThread("repair check", DiffGameFilesThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::DiffGameFilesThread(LPVOID parameter)
{
    std::unique_ptr<CRepairCheckJob> job(static_cast<CRepairCheckJob*>(parameter));
    RepairCheckResult result = RunRepairCheck(job->request);
    // A check that the close stopped posts nothing: the window is going away.
    if (result.stopped) return 0;
    // The list first, the message that hands it over second.
    if (!result.configFailed) job->box->Put(std::move(result.repairFiles), result.repairTotalSize);
    for (const LifecycleStep& step : result.steps) {
        if (step.kind == LifecycleStep::Kind::PostMsg)
            ::PostMessageW(job->window, step.message, step.wParam, step.lParam);
    }
    return 0;
}
