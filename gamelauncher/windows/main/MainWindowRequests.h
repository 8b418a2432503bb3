#pragma once
#include <Win32.h>
#include <WinUser.h>

#include <memory>

#include "CWorkerRegistry.h"
#include "Logger.h"

// Requests that workers leave for the main window's UI thread. They travel in the
// window's queue behind the worker's earlier posts, so the UI thread carries them out
// in the order the worker made them. Numbers above the lifecycle's messages.
#define WM_REQUEST_SET_TIMER (WM_USER + 180)     // wParam: timer id, lParam: period in ms
#define WM_REQUEST_KILL_TIMER (WM_USER + 181)    // wParam: timer id
#define WM_REQUEST_TASKBAR_STATE (WM_USER + 182) // wParam: the TBPFLAG
#define WM_REQUEST_TASKBAR_VALUE (WM_USER + 183) // wParam: the value of 100
// Results of the version check's and the game data's workers, which the UI thread stores
// and acts on unless a newer check has started since.
#define WM_VERSION_CHECK_DONE (WM_USER + 184) // wParam: a VersionCheckResult the handler deletes
#define WM_GAME_DATA_DONE (WM_USER + 185)     // wParam: a GameDataResult the handler deletes
// Results of the install road's workers, handled the same way.
#define WM_LOCAL_HASH_DONE (WM_USER + 186)       // wParam: a LocalHashResult the handler deletes
#define WM_PACKAGE_DOWNLOAD_DONE (WM_USER + 187) // wParam: a PackageDownloadResult the handler deletes
#define WM_PACKAGE_HASH_DONE (WM_USER + 188)     // wParam: a PackageHashResult the handler deletes

// Posts message to hwnd with object in wParam; the handler owns and deletes it. When the
// post fails the object is deleted here and the result is false. Any thread.
template <class T>
bool PostOwnedObject(HWND hwnd, UINT message, std::unique_ptr<T> object, LPARAM lParam = 0)
{
    T* raw = object.release();
    if (::PostMessageW(hwnd, message, reinterpret_cast<WPARAM>(raw), lParam)) return true;
    delete raw;
    return false;
}

// Starts routine on a counted worker thread with job, which the worker owns from then on;
// false, with job freed and the failure logged, when no thread could be made. Any thread.
template <class Job>
bool StartJobThread(const char* name, LPTHREAD_START_ROUTINE routine, std::unique_ptr<Job> job)
{
    HANDLE thread = CWorkerRegistry::Instance().StartThread(name, routine, job.get());
    if (thread == nullptr) {
        LOG_ERROR(std::string("the worker did not start: ") + name);
        return false;
    }
    job.release(); // the worker owns it now
    CloseHandle(thread);
    return true;
}
