#include "CLauncherRun.h"
#include "events/EventParams.h"

#include "CWorkerRegistry.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LauncherLog.h"
#include "StringUtil.h"
#include "events/CCountData.h"
#include "main/CGameLauncherWnd.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <WinComInit.h>
#include <WinShellExecute.h>
#include <curl/curl.h>
#include <json/json.h>

namespace {

const char kShutdownWinMain[] = "wWinMain";

} // namespace

void CLauncherRun::Shutdown()
{
    CGameLauncherWnd* window = CGameLauncherWnd::GetInstance();
    const bool restart = window->m_restartOnExit;
    window->StopWorkers();
    // The window is gone: what the player keeps of the run is saved now, and the next
    // start may run at once, whatever the workers still do.
    window->LeaveDesktop();
    ReleaseSingleInstance();

    // The workers use the window object and libcurl: they are waited for before either
    // goes. One that does not stop in time keeps both for the rest of the process.
    CWorkerRegistry& workers = CWorkerRegistry::Instance();
    workers.Close();
    const bool workersEnded = workers.WaitForAll(m_workerStopWaitMs);
    m_workersEnded = workersEnded;
    if (workersEnded) {
        CGameLauncherWnd::DeleteInstance();
    } else {
        LOG_ERROR("the main window object stays for the workers that still run");
    }

    if (m_languageMapping != nullptr) CloseHandle(m_languageMapping);
    m_languageMapping = nullptr;
    DuiLib::CPaintManagerUI::Term();
    CoUninitialize();

    CEventParams end;
    end["launcher_version"] = kLauncherVersionUtf8;
    end["media_click_id"] = m_mediaClickId;
    end["cost"] = Json::Int64(CurrentTimeMs() - m_startTimeMs);
    PostMainEvent(false, L"launcher_mainInterface.start_launcher.end", CompactJson(end));
    CleanUpCurl(workersEnded);

    if (restart) Restart();
    if (!workersEnded) LOG_ERROR("the process ends without its exit clean-up: workers still run");
    LAUNCHER_APP_LOG(kShutdownWinMain, L"主界面退出");
    LAUNCHER_APP_LOG(kShutdownWinMain, L"**************************** Log End *********************************");
}

void CLauncherRun::CleanUpCurl(bool workersEnded)
{
    if (!m_curlReady) return;
    // The run's last events are sent or queued also when workers stay: the process may
    // end right after the shutdown.
    if (!CCountData::GetInstance()->WaitForThreads(kReporterWaitMs)) {
        LOG_ERROR(FormatString("libcurl stays set up: event posts still run after %u ms", kReporterWaitMs));
        return;
    }
    if (!workersEnded) {
        LOG_ERROR("libcurl stays set up: workers still run");
        return;
    }
    curl_global_cleanup();
    m_curlReady = false;
}

void CLauncherRun::EndIfWorkersStillRun(int exitCode)
{
    if (m_workersEnded) return;
    // A worker that did not stop in time still reads process-wide state: the runtime
    // settings, the diagnosis, the event reporter, the TLS library. A normal exit would
    // destroy all of it under the worker. What the player and the next start need is
    // done by now (the settings saved, the single-instance mutex released, the last
    // events sent, the log written line by line), so nothing is lost by ending here.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}

void CLauncherRun::Restart()
{
    LAUNCHER_APP_LOG(kShutdownWinMain, L"需要重启应用");
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) path[0] = L'\0';
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL);
    const intptr_t code = reinterpret_cast<intptr_t>(result);
    if (code > 32) {
        LAUNCHER_APP_LOG(kShutdownWinMain, L"启动成功");
    } else {
        LAUNCHER_APP_LOG(kShutdownWinMain, FormatWString(L"启动失败，错误码:%d, %s", static_cast<int>(code), path));
    }
}
