#include "CLauncherRun.h"

#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "LauncherLog.h"
#include "StringUtil.h"

#include <UIlib.h>

#include <chrono>
#include <thread>

namespace {

const char kInstanceWinMain[] = "wWinMain";

// How long a copy that found the mutex taken looks for the first copy's window, or for
// the mutex to come free: a first copy that is closing releases it right after its
// window has gone.
// Real time, not the kit's clock: the other copy runs on the real one.
const std::chrono::milliseconds kFirstCopyWait(5000);
// A window brought forward that goes within this time belonged to a copy that was
// closing: this copy then waits for the mutex instead of ending.
const std::chrono::milliseconds kWindowSettle(1500);
const std::chrono::milliseconds kPoll(50);

// The first copy's main window comes back: restored when minimised, else shown (which
// also shows a hidden one), and brought to the front.
void BringForward(HWND window)
{
    if (IsIconic(window)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else {
        ShowWindow(window, SW_SHOW);
    }
    SetForegroundWindow(window);
}

HWND FindFirstCopyWindow()
{
    HWND window = FindWindowW(kMainWindowClass, kGameTitle);
    return window != nullptr && IsWindow(window) ? window : nullptr;
}

// True when window is still there after the settle time.
bool WindowStays(HWND window)
{
    const auto end = std::chrono::steady_clock::now() + kWindowSettle;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPoll);
        if (!IsWindow(window)) return false;
    }
    return true;
}

} // namespace

CLauncherRun::Instance CLauncherRun::TakeSingleInstance()
{
    const std::wstring name = FormatWString(L"GameClient_%s", kGameIdText);
    m_mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        LAUNCHER_APP_LOG(kInstanceWinMain, L"ERROR_ALREADY_EXISTS");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.error_already_exists");
        return FollowFirstCopy(name) ? Instance::First : Instance::Second;
    }
    if (error == ERROR_ACCESS_DENIED) {
        LAUNCHER_APP_LOG(kInstanceWinMain, L"ERROR_ACCESS_DENIED");
        PostMainEvent(true, L"launcher_mainInterface.start_launcher.error_access_denied");
        return Instance::Denied;
    }
    return Instance::First;
}

bool CLauncherRun::FollowFirstCopy(const std::wstring& name)
{
    const auto end = std::chrono::steady_clock::now() + kFirstCopyWait;
    for (;;) {
        if (HWND window = FindFirstCopyWindow()) {
            BringForward(window);
            if (WindowStays(window)) {
                LAUNCHER_APP_LOG(kInstanceWinMain, L"Find Window,Let it SW_SHOW");
                return false;
            }
        }
        // Only a copy whose handle is the last one sees the mutex as new.
        CloseHandle(m_mutex);
        m_mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        if (m_mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) {
            LAUNCHER_APP_LOG(kInstanceWinMain, L"the first copy has ended; this copy starts in its place");
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            LAUNCHER_APP_LOG(kInstanceWinMain, L"Cant find old Window");
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void CLauncherRun::ReleaseSingleInstance()
{
    if (m_mutex == nullptr) return;
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
}

void CLauncherRun::EndSecondCopy()
{
    ReleaseSingleInstance();
    // The copy started no worker; its event posts still run.
    CleanUpCurl(true);
}
