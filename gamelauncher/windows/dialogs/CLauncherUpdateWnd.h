#pragma once
#include <UIlib.h>
#include <WinTaskbar.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "http/UrlDownloaderCURL.h"

// The launcher-update dialog ("XML_UPDATE_MSG_BOX"): it offers the newer launcher, and on
// confirmation downloads its installer into the user's temporary folder on a worker,
// checks it against the MD5 of the version answer, starts it with "/S=update" and asks
// the launcher to close. A cancel closes the launcher too. One object per showing, made
// and deleted by the main window around its modal loop; UI thread, but for the worker.
class CLauncherUpdateWnd : public DuiLib::WindowImplBase {
public:
    CLauncherUpdateWnd() = default;
    // Stops the download worker and waits for it, so that it never touches a deleted dialog.
    ~CLauncherUpdateWnd() override;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // The worker's messages, the automatic update and the installer's timer; returns 0.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // TIMER_RUN_INSTALLER: the installer is checked once more and started.
    void OnTimer(UINT_PTR timerId);

    // The worker (started with the dialog as parameter): downloads and checks the
    // installer, then posts WM_LAUNCHER_DOWNLOAD_DONE or _FAILED to the dialog; 0.
    static DWORD WINAPI DownloadGameClientThread(LPVOID dialog);
    // m_installerDownloader's progress sink (worker thread): posts
    // WM_LAUNCHER_DOWNLOAD_PROGRESS with the percent unless the download is stopped.
    void OnDownloadProgress(int percent);
    // m_installerDownloader's stop query: m_stopDownload.
    bool IsDownloadStopped();

    DuiLib::CButtonUI* m_btnCancel = nullptr;
    DuiLib::CButtonUI* m_btnUpdate = nullptr;
    DuiLib::CLabelUI* m_lbUpdateVersion = nullptr;
    DuiLib::CTabLayoutUI* m_tabdlg = nullptr;
    DuiLib::CProgressUI* m_clientDownProgress = nullptr;
    DuiLib::CLabelUI* m_ibprogress = nullptr;

    bool m_closeLauncher = false; // the launcher closes after the dialog ends
    bool m_autoUpdate = false;    // the update was started automatically
    // Handed by the main window: CanAutoExecuteStart's answer (an internet-cafe package
    // before the game started), which makes the dialog confirm itself at once.
    bool m_autoUpdateAllowed = false;
    std::wstring m_versionText; // the line of lbUpdateVersion
    std::vector<std::string> m_installerUrls;
    std::string m_installerMd5;
    std::atomic<bool> m_stopDownload{false};
    std::wstring m_progressFormat; // LAUNCHER_DOWNLOAD_PROGRESS
    std::wstring m_installerPath;  // written by the worker before WM_LAUNCHER_DOWNLOAD_DONE
    std::wstring m_errorText;      // written by the worker before WM_LAUNCHER_DOWNLOAD_FAILED
    // Where the installer goes; empty: the user's temporary folder. Tests point it into
    // their sandbox.
    std::wstring m_tempFolder;
    UrlDownloaderCURL m_installerDownloader;
    ITaskbarList3* m_taskbarList = nullptr;
    int64_t m_startTimeMs = 0;

protected:
    DuiLib::CDuiString GetSkinFile() override;

private:
    void OnDownloadDone();
    void OnDownloadFailed();
    void StartDownload();
    void StopDownloadWorker();
    void SetTaskbarState(int state);

    HANDLE m_worker = nullptr;
    HWND m_postTarget = nullptr; // the dialog's window as the worker posts to it
};
