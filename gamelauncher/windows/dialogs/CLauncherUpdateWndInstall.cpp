#include "CLauncherUpdateWnd.h"

#include <WinShellExecute.h>

#include <json/json.h>

#include "LauncherEvents.h"
#include "LauncherUpdate.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

using namespace DuiLib;

namespace {

const UINT kResultClose = 1;
const char kOnTimer[] = "CLauncherUpdateWnd::OnTimer";

void Log(const std::wstring& message)
{
    CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, kOnTimer, message);
}

} // namespace

DWORD WINAPI CLauncherUpdateWnd::DownloadGameClientThread(LPVOID parameter)
{
    CLauncherUpdateWnd* dialog = static_cast<CLauncherUpdateWnd*>(parameter);
    InstallerDownloadRequest request;
    request.downloader = &dialog->m_installerDownloader;
    request.urls = dialog->m_installerUrls;
    request.md5 = dialog->m_installerMd5;
    request.tempFolder = dialog->m_tempFolder.empty() ? LauncherTempFolder() : dialog->m_tempFolder;
    request.stop = &dialog->m_stopDownload;
    request.taskbarState = [dialog](int state) { dialog->SetTaskbarState(state); };
    const InstallerDownloadResult result = RunInstallerDownload(request);
    // The dialog's own fields first, the message second: its handler reads them.
    dialog->m_installerPath = result.installerPath;
    if (result.outcome == InstallerDownloadOutcome::Done) {
        ::PostMessageW(dialog->m_postTarget, WM_LAUNCHER_DOWNLOAD_DONE, 0, 0);
    } else if (result.outcome == InstallerDownloadOutcome::Failed) {
        dialog->m_errorText = result.errorText;
        ::PostMessageW(dialog->m_postTarget, WM_LAUNCHER_DOWNLOAD_FAILED, 0, 0);
    }
    return 0;
}

void CLauncherUpdateWnd::OnTimer(UINT_PTR timerId)
{
    if (timerId != TIMER_RUN_INSTALLER) return;
    ::KillTimer(m_hWnd, TIMER_RUN_INSTALLER);
    Json::Value params(Json::objectValue);
    params["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostLauncherEvent(true, LauncherEvent{L"launcher_update.run_now.click", L"launcher_update", CompactJson(params)});

    // What starts is exactly the file that was checked: hashed once more through a handle
    // that stays open (nothing may change or replace the file meanwhile) until the start.
    HANDLE held = INVALID_HANDLE_VALUE;
    const InstallerCheck check = HoldCheckedInstaller(m_installerPath, m_installerMd5, &held);
    if (check == InstallerCheck::Missing) return;
    if (check == InstallerCheck::Changed) {
        // Nothing was started: the player may leave as after a failed download.
        if (m_ibprogress != nullptr)
            m_ibprogress->SetText(CResourceRegistry::GetInstance()->GetText(L"NEED_REDOWN_FILE").c_str());
        if (m_btnCancel != nullptr) m_btnCancel->SetVisible(true);
        return;
    }
    Log(L"启动下载器更新程序：" + m_installerPath);
    INT_PTR code = SE_ERR_FNF;
    if (PathNamesHeldFile(m_installerPath, held)) {
        const HINSTANCE started =
            ShellExecuteW(nullptr, nullptr, m_installerPath.c_str(), L"/S=update", nullptr, SW_SHOWNORMAL);
        code = reinterpret_cast<INT_PTR>(started);
    }
    CloseHandle(held);
    if (code > 32) {
        m_closeLauncher = true;
        Close(kResultClose);
        return;
    }
    const std::wstring text = FillLanguageText(CResourceRegistry::GetInstance()->GetText(L"START_ERROR_CODE"),
                                               {std::to_wstring(static_cast<int>(code)), m_installerPath});
    if (m_ibprogress != nullptr) m_ibprogress->SetText(text.c_str());
    Log(text);
}
