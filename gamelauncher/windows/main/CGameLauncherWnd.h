#pragma once
#include <UIlib.h>
#include <WinTaskbar.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CMD5.h"
#include "announcement/CPanelHook.h"
#include "GamePackage.h"
#include "GameData.h"
#include "LifecycleSteps.h"
#include "VersionCheck.h"
#include "VersionFileInfo.h"
#include "http/UrlDownloaderCURL.h"
#include "models/DownloadItem.h"
#include "models/GameInfo.h"
#include "models/LauncherInfo.h"
#include "runtime/FileMd5Item.h"

class CAnnWnd;
class CToolbarWnd;
class CMultiDownloader;
class CRepairReporter;
struct tagDownloadItemResult;
struct LocalHashResult;
struct PackageDownloadResult;
struct PackageHashResult;
struct CNewsJob;
struct CBackgroundJob;
struct CRepairCheckBox;

#include "LifecycleMessages.h"
#include "MainWindowRequests.h"

// The launcher's main window and the home of its run-time state. One object per
// process, made by GetInstance on the UI thread before any worker exists and deleted
// by the entry after the message loop. Workers write their results into the fields
// and then post a message to the window; the UI thread reads them in the handler.
class CGameLauncherWnd : public DuiLib::WindowImplBase {
public:
    // The one main window object, made on the first call (UI thread, no lock).
    static CGameLauncherWnd* GetInstance();
    // Deletes the object (the entry does, after the message loop); a later GetInstance
    // makes a new one.
    static void DeleteInstance();

    // Stops the package transfer and, unless LeaveDesktop did it, saves the settings and
    // removes the tray icon.
    ~CGameLauncherWnd() override;
    // What the player keeps of this run once the window is gone, done on the UI thread
    // before the exit waits for the workers: the settings are saved, the tray icon and the
    // window property go. The object itself may have to stay for a late worker; its
    // destructor then does none of this again (a later copy may have saved since).
    void LeaveDesktop();

    DUI_DECLARE_MESSAGE_MAP()

    LPCTSTR GetWindowClassName() const override;
    // The close protocol on WM_CLOSE; a double click on the caption does nothing.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Ends the message loop once the window is gone.
    void OnFinalMessage(HWND hWnd) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    // The layout's own elements: the announcement panel for "AnnLayout", the toolbar for
    // "ToolbarLayout".
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Runs child's modal loop over this window and keeps the modal-dialog contract for
    // it: while it runs, a close request of the main window asks it to close and the
    // main window stays; when it ends during a close request, the main window is closed
    // again, with closeWParam (the settings dialog and the launcher update dialog close
    // it with 1, the kit's close with result 1). handleField, when given, holds the
    // child's handle while the loop runs. Returns the loop's result; closing tells the
    // caller to drop that result.
    UINT RunModalChild(DuiLib::CWindowWnd& child, HWND* handleField, bool* closing, WPARAM closeWParam = 0);
    // The modal loops over this window that run now (the innermost last).
    std::vector<HWND> OpenModalChildren() const;

    // Sets every stop flag the workers poll (diagnosis, package download, hashing,
    // repair pool, unpack) and waits a bounded time for the unpack worker.
    void StopWorkers();

    // The installer's ad-attribution values, removed once at start-up.
    static void ExecuteAdParam();
    // The version check's start (its first run comes from InitWindow): throws away the
    // earlier check's road, shows the version line and the install path, and starts the
    // check's worker. UI thread.
    void InitGameConfig();
    void GetDownloaderKey();
    // The check's worker and the game data's: each runs its operation with what the UI
    // thread handed it and posts the result back; they never touch the window object.
    static DWORD WINAPI InitGetHomePageThread(LPVOID job);
    static DWORD WINAPI GetUserGameDataThread(LPVOID job);
    // Their work (the worker's thread): the version check's request and answer, and the
    // game data's package choice; each posts its result to window, which stores it and
    // acts on it (WM_VERSION_CHECK_DONE, WM_GAME_DATA_DONE).
    static void GetNewPackageGameInfo(HWND window, const VersionCheckRequest& request);
    static void GetGameInfo(HWND window, const GameDataRequest& request);
    // Empties every text and both lists of a game-information record.
    static void ClearGameInfo(GameInfo& info);
    // The pipeline's status event (status 1 to 12 with its text), its cost measured from
    // m_startTimeMs. Any thread.
    void ReportLauncherStatus(int status, std::string text);
    // Starts the launcher-information worker (GeNewsThread) with a copy of what it needs,
    // unless one runs or the information was loaded in this run. UI thread.
    void StartNewsWorker();
    // The launcher-information worker: GetNewsConfig on its job, which it owns.
    static DWORD WINAPI GeNewsThread(LPVOID job);
    // The request and its handling (worker thread): it writes m_webPay and m_mobileGuide,
    // fills the announcement and toolbar data and posts WM_ANNOUNCEMENT_READY,
    // WM_MOBILE_GUIDE_READY and WM_UPDATE_TOOLBAR, each after what its handler reads.
    void GetNewsConfig(const CNewsJob& job);
    // The background worker: GeBgImage on its job, which it owns.
    static DWORD WINAPI GeBgImageThread(LPVOID job);
    // Fetches the background (worker thread); a new picture is left for the UI thread and
    // TIMER_APPLY_BG_IMAGE is armed.
    void GeBgImage(const CBackgroundJob& job);
    // The payment-picture worker (the main window is the parameter): the picture of m_webPay
    // in its cache, then WM_PAY_IMAGE_READY when the entry names one.
    static DWORD WINAPI InitGetPayImgThread(LPVOID window);
    // Makes the background a worker fetched the one in use (BGIMAGE imagepath) and saves
    // the settings; nothing when none is waiting. UI thread, on TIMER_APPLY_BG_IMAGE.
    void StoreNewBackground();
    // The package downloader's progress sink (download thread): while no pause is asked,
    // posts WM_GAME_DOWNLOAD_PROGRESS with the percent.
    void OnDownloadProgress(int percent);
    // Binds the package downloader's progress sink and stop check to this object's
    // OnDownloadProgress and IsDownloadPaused. InitWindow.
    void BindWndCallback();
    // The package downloader's stop check: m_downloadPaused.
    int IsDownloadPaused();

    // Timers of the main window from any thread: on a worker the request is posted to the
    // UI thread, which arms or kills the timer after the messages the worker posted before.
    void ArmTimer(UINT_PTR id, UINT periodMs);
    void DisarmTimer(UINT_PTR id);
    // The taskbar button's progress state (0 none, 4 error, ...) and value of 100; nothing
    // without a taskbar object. Any thread, in the order of the caller's posts.
    void SetTaskbarProgressState(int state);
    void SetTaskbarProgressValue(int value);
    // Whether the calling thread is the window's own.
    bool OnUiThread() const;

    // Exactly one of the eight main buttons visible: button, or none when null. Showing
    // btn_download to a player who pre-registered for the automatic download posts
    // WM_WRITE_INSTALL_REGISTRY.
    void ShowStateButton(DuiLib::CControlUI* button);
    // Progress and speed hidden, the play button shown disabled, idle, taskbar cleared.
    void ResetToStartState();
    // The text and tooltip of btn_featuredown.
    void SetReserveBtnText(const std::wstring& text);
    // Posts WM_SHOW_UPDATE_POP once when m_updatePopPending is set, and clears it.
    void PostGameUpdatePop();
    // The update download (StartDownloadGame with 1).
    void StartUpdateGame();

    // The error pop-up over this window, run modally on the UI thread; closeAfterwards
    // closes the launcher once it is dismissed, retry offers Retry, which re-runs the
    // version check, or the repair with retryRepairs.
    void ShowErrorMsg(std::wstring title, std::wstring message, bool closeAfterwards, bool retry, bool retryRepairs);

    // The main window's timers (WM_TIMER from HandleCustomMessage).
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Steps of later parts of the install road, called by the handlers here; each does
    // nothing until its part is built.
    void ShowLauncherUpdateWnd();
    void GetFilesMd52();
    // The reinstall's size query on a worker of its own, whose WM_REINSTALL_SIZE_READY
    // brings the size back; a result of an older check or a stopped query is dropped.
    void StartReinstallSizeQuery(int generation);
    static DWORD WINAPI ReinstallSizeThread(LPVOID job);
    void OnReinstallSizeReady(LPARAM result);
    void UncompressSuccess();
    void DownloadSuccess();
    void CompareAllFileMd5();
    void CompareGameVersion();
    void OnCancleDownloadBtnClick();
    void OnRepairGame();
    // The repair check's worker: RunRepairCheck on the job it owns; posts the result back.
    static DWORD WINAPI DiffGameFilesThread(LPVOID job);
    void OnDownloadRepairFiles();
    // The repair pool's four callbacks (the pool's threads): each hands the report to the
    // repair's reporter, which logs it and posts its message; the progress callback also
    // keeps the downloaded count in m_repairDownloadedSize.
    void UpdateProgress(int64_t totalBytes, int64_t downloadedBytes);
    void UpdateSpeed(int64_t bytesPerSecond, int64_t secondsLeft);
    void DownloadGameResult(int code, std::string text);
    void UpdateDownloadItemResult(const DownloadItem& item, const tagDownloadItemResult& result);
    void ShowTrayMenu(POINT point);
    // Hides the window to the notification area (its icon added when missing).
    void HideToTray();
    void StartDownloadGame(int isUpdate);
    // The update prompt: true when it was made and ran.
    bool ShowGameUpdatePopDlg();
    // The announcement panel and the toolbar: every message of the main window is handed
    // on to them, and the banner timer advances the panel.
    void HandOnToPanels(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // Every notification of the window, handed on ahead of the window's own handling.
    void HandNotifyOnToPanels(DuiLib::TNotifyUI& msg);
    void AdvanceBanner();
    // Whether the remembered main button may be clicked automatically: an internet-cafe
    // package before the game has started in this run.
    bool CanAutoExecuteStart();

    // The clicks' operations of later parts; each does nothing until its part is built.
    void OnSettingBtn();
    // Applies the speed limit and start with the system that the settings dialog saved.
    void HandleSettingConfig();
    void OnStartGameBtnClick(const std::wstring& gameExe);
    void OnMobileTipsClick();
    void OnWebPayClick();
    // The reservation dialog, run modally; its result (1 confirmed, 2 cancelled, -1 never set).
    int ShowFeatureDownDlg();
    // Starts the unpack worker for the first package of m_unpackQueue (UI thread); nothing
    // when the queue is empty.
    void UncompressGame();
    // The unpack worker: RunUnpack on the job it owns; posts the progress and the outcome.
    static DWORD WINAPI UncompressGameThread(LPVOID job);
    // Adds the firewall rules of the installed game on a worker of its own (UI thread).
    void AddGamesToFirewall();
    static DWORD WINAPI AddGamesToFirewallThread(LPVOID job);
    // The game watch: from one second after the start until the game ends (the job it owns).
    static DWORD WINAPI CheckGameProcessThread(LPVOID job);
    // After the game: unless another copy runs, asks for the version check again (watch thread).
    void GameQuitCheckUpdate();

    // The folder picker of btn_choosePath: the chosen folder followed by "QARTEX Game"
    // becomes the candidate in game_path_edit; a cancel changes nothing. UI thread.
    void OnChoosePathBtnClick();
    // The folder picker's callback: on BFFM_INITIALIZED it selects the folder whose text
    // lpData points to; every other message is ignored. Returns 0.
    static int BrowseFolderCallback(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    // Confirms the candidate before the first download: free space, the folder, the
    // settings and the registry, then the download, or play or update when a game is
    // already there. UI thread.
    void OnChoosePathOKBtnClick();
    // Remembers the main button that WM_AUTO_EXECUTE clicks once, only while none is
    // remembered and the automatic click is allowed; a null button changes nothing. UI thread.
    void SetAutoExecuteBtn(DuiLib::CControlUI* button);

    // The install road's workers: each runs its lifecycle operation on a copy of what the
    // UI thread handed it (the job it owns) and posts the result back.
    static DWORD WINAPI GetFileMD5Thread(LPVOID job);
    static DWORD WINAPI DownloadGameThread(LPVOID job);
    static DWORD WINAPI CompareALLFileMD5Thread(LPVOID job);
    // The continue click: the package download resumes from the file's length, or the
    // repair pool resumes while a repair runs. UI thread.
    void OnContinueDownloadBtnClick();
    // Arms TIMER_DOWNLOAD_REPORT and sends one detail event unless no transfer shows a speed.
    void ReportDownloadDetail();

    // Controls of the layout "XML_LAUNCHER", bound by InitWindow.
    DuiLib::CControlUI* m_root = nullptr;
    DuiLib::CButtonUI* m_btnMin = nullptr;
    DuiLib::CButtonUI* m_btnClose = nullptr;
    DuiLib::CButtonUI* m_btnSetting = nullptr;
    DuiLib::CButtonUI* m_btnDownload = nullptr;
    DuiLib::CButtonUI* m_btnStopDownload = nullptr;
    DuiLib::CButtonUI* m_btnContinueDownload = nullptr;
    DuiLib::CButtonUI* m_btnUpdateGame = nullptr;
    DuiLib::CButtonUI* m_btnStopUpdate = nullptr;
    DuiLib::CButtonUI* m_btnStartGame = nullptr;
    DuiLib::CButtonUI* m_btnCannotDown = nullptr;
    DuiLib::CButtonUI* m_btnFeatureDown = nullptr;
    DuiLib::CControlUI* m_repairDetail = nullptr;
    CAnnWnd* m_annWnd = nullptr;
    // Gives the panels the window's notifications and the mouse wheel (see HandOnToPanels).
    CPanelHook m_panelHook;
    CToolbarWnd* m_toolbarWnd = nullptr;
    DuiLib::CControlUI* m_pluginWnd = nullptr;
    DuiLib::CLabelUI* m_labStep = nullptr;
    DuiLib::CLabelUI* m_labelCompareMd5 = nullptr;
    DuiLib::CLabelUI* m_labelUncompress = nullptr;
    DuiLib::CLabelUI* m_labelRepairGame = nullptr;
    DuiLib::CLabelUI* m_labelRepairSize = nullptr;
    DuiLib::CLabelUI* m_labelRepairNum = nullptr;
    DuiLib::CSliderUI* m_downProgress = nullptr;
    DuiLib::CSliderUI* m_uncompressProgress = nullptr;
    DuiLib::CLabelUI* m_labelRemind = nullptr;
    DuiLib::CLabelUI* m_labelSpeedText = nullptr;
    DuiLib::CLabelUI* m_labelSpeed = nullptr;
    DuiLib::CLabelUI* m_labelTime = nullptr;
    DuiLib::CLabelUI* m_labelPercent = nullptr;
    DuiLib::CEditUI* m_gamePathEdit = nullptr;
    DuiLib::CButtonUI* m_btnChoosePath = nullptr;
    DuiLib::CButtonUI* m_mobileTips = nullptr;
    DuiLib::CButtonUI* m_webPayBtn = nullptr;
    DuiLib::CContainerUI* m_choosePathHL = nullptr;
    DuiLib::CControlUI* m_topBar = nullptr;
    DuiLib::CControlUI* m_logo = nullptr;

    // The open modal dialogs of the contract, null when none.
    HWND m_settingWndHandle = nullptr;
    HWND m_launcherUpdateWndHandle = nullptr;
    HWND m_errorWndHandle = nullptr;
    bool m_closeRequested = false; // set by WM_CLOSE
    bool m_canCloseNow = true;     // false while WM_CLOSE waits for open dialogs
    DuiLib::CTrayIcon m_trayIcon;
    bool m_noTrayLogged = false; // the log said once that no tray shows the icon

    std::wstring m_downloaderKey;
    std::vector<std::wstring> m_apiHosts; // service hosts tried in turn
    GameInfo m_gameInfo;                  // the version answer
    GamePackage m_package;                // the one package to download and unpack
    std::wstring m_launcherVersion;
    std::wstring m_checkingText;          // the text behind the animated dots
    CMD5 m_md5;                           // the hashing workers' object; its stop flag ends them
    std::atomic<int> m_downloadPaused{0}; // 1 stops or pauses the package download
    UrlDownloaderCURL m_downloader;       // the package downloader
    std::vector<std::string> m_downloadQueue;
    std::vector<std::string> m_downloadedUrls;
    std::vector<std::wstring> m_unpackQueue;
    std::string m_bgImageUrl;
    std::vector<FileMd5Item> m_unpackRecords;
    std::wstring m_currentDownloadUrl;
    std::wstring m_currentUnpackFile;
    FileMd5Item m_currentUnpackRecord;  // the record of m_currentUnpackFile, taken as its unpack starts
    std::string m_currentUnpackVersion; // the answer's game_version when that unpack started
    int m_unpackGeneration = 0;         // the check that started that unpack
    bool m_unpackActive = false;        // an unpack worker runs and its result is not handled yet
    std::wstring m_downloadErrorText;
    double m_totalDownloadSize = 0;
    double m_downloadedSize = 0;
    HANDLE m_unpackThread = nullptr;
    std::atomic<int> m_unpackCancel{0}; // 1 makes the unpack progress callback cancel
    int m_packageCount = 0;
    int m_unpackedCount = 0;
    ITaskbarList3* m_taskbarList = nullptr;
    int m_isUpdate = 0;
    HANDLE m_gameProcess = nullptr;
    std::string m_clickId;
    int m_isIdle = 0;
    std::atomic<int> m_newsLoaded{0};       // 1 once the launcher information was handled in this run
    std::atomic<bool> m_newsRunning{false}; // a launcher-information worker runs
    std::wstring m_repairCheckText;
    DownloadAppInfo m_mobileGuide;
    std::vector<VersionFileInfo> m_repairFiles;
    int64_t m_repairTotalSize = 0;
    int m_repairDoneCount = 0;
    std::atomic<int64_t> m_repairDownloadedSize{0}; // bytes of the running repair so far
    int64_t m_startTimeMs = 0;                      // the launcher's start, base of every event's cost
    WebPayInfo m_webPay;
    int64_t m_gameClickMs = 0;
    bool m_restartOnExit = false;
    bool m_updatePopPending = false;
    std::atomic<bool> m_gameStarted{false};
    std::atomic<DuiLib::CControlUI*> m_autoExecuteBtn{nullptr};
    bool m_isAutoClick = false;
    // InitWindow starts the first version check; window tests that drive the check
    // themselves turn it off before Create.
    bool m_checkOnInit = true;
    // Where the launcher-update dialog stores the installer; empty: the user's temporary
    // folder. Tests point it into their sandbox.
    std::wstring m_launcherTempFolder;
    // Made once, before the pool whose callbacks use it, and so gone only after the pool.
    std::shared_ptr<CRepairReporter> m_repairReporter;
    std::shared_ptr<CMultiDownloader> m_repairDownloader;
    // Set while a repair's pool transfers (the repair sets and clears it): only then do the
    // pause and continue buttons act on the pool.
    std::atomic<bool> m_repairRunning{false};
    // The repair check's list on its way from the worker to WM_REPAIR_DOWNLOAD_START.
    std::shared_ptr<CRepairCheckBox> m_repairCheckBox;
    // The hashing workers' one stop flag (each worker hashes with a digest of its own);
    // set when the window closes.
    std::atomic<bool> m_hashStop{false};
    // Set when the window closes: running checks (and the game watch) end.
    std::atomic<bool> m_checkStop{false};

    // How long a close waits for the unpack worker to see its cancel flag.
    static constexpr DWORD kUnpackStopWaitMs = 10000;
    DWORD m_unpackStopWaitMs = kUnpackStopWaitMs;
    // While a close waits for modal loops that came without RunModalChild, this timer
    // looks for their end.
    static constexpr UINT_PTR kCloseRetryTimer = 4102;
    static constexpr UINT kCloseRetryMs = 200;

protected:
    CGameLauncherWnd();
    DuiLib::CDuiString GetSkinFile() override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

private:
    LRESULT OnCloseRequest(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnCloseRetryTimer();
    void BindControls();
    void ApplyFirstLook();
    void ApplyBackground();
    void InitArchiveLibrary();
    void InitTaskbar();
    void StartCloudConfiguration();
    void WaitForUnpackWorker();
    bool OnWorkerRequest(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnVersionCheckDone(VersionCheckResult* result);
    void OnGameDataDone(GameDataResult* result);
    void StartGameDataWorker(int generation);
    void DoLifecycleSteps(const LifecycleSteps& steps, int generation);
    void OnDownloadProgressMessage(int percent);
    void OnUncompressProgress(int percent);
    void OnUncompressFailed();
    void OnGameDownloadFailed();
    void OnHttpRequestFailed(int status);
    void OnTrayNotify(LPARAM mouseMessage);
    void OnTrayMenuCommand(WPARAM command);
    void OnVersionCheckUi(WPARAM state);
    void OnRepairCheckProgress(int checked, int listed);
    void OnRepairSizeText(std::wstring* text);
    void OnRepairProgress(int percent);
    void OnRepairSpeed(WPARAM bytesPerSecond, LPARAM secondsLeft);
    void OnRepairResult(LPARAM failure);
    void OnRepairFailed();
    void OnRepairItemDone();
    void OnRepairConfigFailed();
    void OnMobileGuideReady();
    void OnPayImageReady();
    void OnAutoUpdateGame();
    void OnShowUpdatePop();
    void OnAutoExecute();
    void OnReserveState();
    void OnWriteInstallRegistry();
    void ShowCheckingDots(unsigned& counter);
    void ApplyBackgroundNow();
    void OnGameInfoReady();
    void PostDownloadReport();
    void ShowReadyToPlay();
    void BringUp();
    void OnCloseClick();
    void OnReservationClick();
    // Writes GameInstallPath and GameEXEPath for installPath; a failed write posts its event.
    void WriteInstallRegistry(const std::wstring& installPath);
    // lab_step with the installed version (NO_VERSION when none) and the answer's, shown.
    void ShowVersionLine();
    bool IsCurrentRoad(int generation) const;
    // Whether an unpack worker runs whose result has not been handled yet.
    bool IsUnpackRunning() const { return m_unpackActive; }
    // The unpack worker's result of an earlier check: the disk is recorded as it is and a
    // new check decides what the window shows.
    void FinishStaleUnpack(bool unpacked);
    void OnLocalHashDone(LocalHashResult* result);
    void OnPackageDownloadDone(PackageDownloadResult* result);
    void OnPackageHashDone(PackageHashResult* result);
    void StartDownloadWorker();
    void StartPackageHashWorker();
    DuiLib::CControlUI* MainButtonByName(const std::wstring& name) const;

    std::vector<HWND> m_modalChildren;  // the loops of RunModalChild, outermost first
    bool m_unpackStopOverdue = false;   // the unpack worker missed a close's wait once
    bool m_desktopLeft = false;         // LeaveDesktop ran
    CCheckGeneration m_checkGeneration; // numbers the checks; results of older ones are dropped
    int m_gameInfoReadyGeneration = 0;  // the check that armed TIMER_GAME_INFO_READY
    unsigned m_checkingDots = 0;        // TIMER_CHECKING_DOTS's count, never reset
    unsigned m_compareDots = 0;         // TIMER_COMPARE_MD5_DOTS's count, never reset
    std::mutex m_newBackgroundLock;     // guards m_newBackground between its worker and the UI thread
    std::wstring m_newBackground;       // a fetched background not yet in use, "" when none
};
