#include "CLauncherRun.h"

#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LauncherLog.h"
#include "StringUtil.h"

#include <UIlib.h>

namespace {

const char kInstanceWinMain[] = "wWinMain";

// The first copy's main window comes back: restored when minimised, else shown (which
// also shows a hidden one), and brought to the front.
void BringFirstCopyForward()
{
    HWND window = FindWindowW(kMainWindowClass, kGameTitle);
    if (window == nullptr || !IsWindow(window)) {
        LAUNCHER_APP_LOG(kInstanceWinMain, L"Cant find old Window");
        return;
    }
    if (IsIconic(window)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        ShowWindow(window, SW_SHOW);
    }
    SetForegroundWindow(window);
    LAUNCHER_APP_LOG(kInstanceWinMain, L"Find Window,Let it SW_SHOW");
}

} // namespace

CLauncherRun::Instance CLauncherRun::TakeSingleInstance()
{
    m_mutex = CreateMutexW(nullptr, TRUE, FormatWString(L"GameClient_%s", kGameIdText).c_str());
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        LAUNCHER_APP_LOG(kInstanceWinMain, L"ERROR_ALREADY_EXISTS");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.error_already_exists");
        BringFirstCopyForward();
        return Instance::Second;
    }
    if (error == ERROR_ACCESS_DENIED) {
        LAUNCHER_APP_LOG(kInstanceWinMain, L"ERROR_ACCESS_DENIED");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.error_access_denied");
        return Instance::Denied;
    }
    return Instance::First;
}

void CLauncherRun::EndSecondCopy()
{
    if (m_mutex != nullptr) {
        ReleaseMutex(m_mutex);
        CloseHandle(m_mutex);
        m_mutex = nullptr;
    }
    // The copy started no worker; its event posts still run.
    CleanUpCurl(true);
}
