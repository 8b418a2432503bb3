#pragma once
#include <UIlib.h>
#include <WinTaskbar.h>

#include <atomic>
#include <cstdint>
#include <memory>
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
    // Stops the download worker and waits for it a short time (logged when it runs out;
    // the worker then ends on its own with what it owns).
    ~CLauncherUpdateWnd() override;

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    // The worker's messages, the automatic update and the installer's timer; returns 0.
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // TIMER_RUN_INSTALLER: the installer is checked once more and started.
    void OnTimer(UINT_PTR timerId);

    // What the installer download's worker owns together with the dialog, so that a
    // worker that outlives the dialog (its stop wait ran out) touches nothing freed.
    struct CDownloadJob {
        ~CDownloadJob();
        // The downloader's stop query and progress sink (worker thread).
        bool IsStopped() { return stop.load(); }
        void OnProgress(int percent);

        UrlDownloaderCURL downloader;
        std::atomic<bool> stop{false};
        HWND postTarget = nullptr; // the dialog's window
        ITaskbarList3* taskbar = nullptr;
        std::vector<std::string> urls;
        std::string md5;
        std::wstring tempFolder;
        std::wstring installerPath; // written before WM_LAUNCHER_DOWNLOAD_DONE
        std::wstring errorText;     // written before WM_LAUNCHER_DOWNLOAD_FAILED
    };

    // The worker (started with a heap std::shared_ptr<CDownloadJob> as parameter):
    // downloads and checks the installer, then posts WM_LAUNCHER_DOWNLOAD_DONE or
    // _FAILED to the dialog; 0.
    static DWORD WINAPI DownloadGameClientThread(LPVOID job);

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
    std::wstring m_progressFormat; // LAUNCHER_DOWNLOAD_PROGRESS
    std::wstring m_installerPath;  // the job's, taken on WM_LAUNCHER_DOWNLOAD_DONE
    std::wstring m_errorText;      // the job's, taken on WM_LAUNCHER_DOWNLOAD_FAILED
    // Where the installer goes; empty: the user's temporary folder. Tests point it into
    // their sandbox.
    std::wstring m_tempFolder;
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
    std::shared_ptr<CDownloadJob> m_job;
};
