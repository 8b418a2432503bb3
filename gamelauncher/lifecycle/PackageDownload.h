#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GamePackage.h"
#include "LifecycleSteps.h"
#include "http/HttpResult.h"

class UrlDownloaderCURL;

// The game package download: one package of the queue into the install folder by the
// resumable single-connection downloader, with the settings' speed limit, the package's
// backup addresses after its main one, one retry after 3 s for any other address, pause
// (the transfer's stop check) and the texts of a download that failed on every address.

// The settings' speed_limit as KB/s: its leading decimal digits, 0 (no limit) for an
// empty text or one without leading digits.
long long ParseSpeedLimitKB(const std::wstring& speedLimitText);
// The same as the bytes per second a transfer is held to (KB × 1024; 0 for none).
long long SpeedLimitBytesPerSecond(const std::wstring& speedLimitText);

// The transfer's two hooks for owners that have no members of their own for them: the
// progress sink (called while no pause is asked) and the stop check (the pause flag).
// Bind it to a downloader once; it must outlive every Download on that downloader.
class CPackageTransferHooks {
public:
    CPackageTransferHooks(const std::atomic<int>* paused, std::function<void(int)> progress);
    void Bind(UrlDownloaderCURL& downloader);
    void OnProgress(int percent);
    int IsPaused();

private:
    const std::atomic<int>* m_paused;
    std::function<void(int)> m_progress;
};

// What one download worker needs (DownloadGameThread).
struct PackageDownloadRequest {
    // The transfer object: the window's m_downloader, its progress sink and its stop check
    // (the pause flag) bound by its owner. Required.
    UrlDownloaderCURL* downloader = nullptr;
    std::wstring currentDownloadUrl; // m_currentDownloadUrl: the queue's first entry
    GamePackage package;             // m_package: url, backupUrls, backupIndex
    std::wstring installPath;        // the settings' install folder, ending with '\'
    std::wstring speedLimitText;     // the settings' speed_limit (KB/s, "" none)
    int64_t startTimeMs = 0;         // base of the events' cost
    int generation = 0;
    // Waits between the attempts on one address; null sleeps for real. Tests record.
    std::function<void(unsigned ms)> sleep;
    // Saves the settings before the first transfer; null: the runtime's SaveConfig.
    std::function<void()> saveSettings;
    // The taskbar's progress state (2 normal before the transfer, 8 paused); may be null.
    std::function<void(int state)> taskbarState;
};

enum class PackageDownloadOutcome {
    Success, // the file is complete: WM_GAME_DOWNLOAD_SUCCESS
    Paused,  // the pause flag stopped it (code 42): WM_GAME_DOWNLOAD_PAUSED
    Failed,  // every address failed: WM_GAME_DOWNLOAD_FAILED with errorText
};

// One call of the downloader.
struct PackageDownloadAttempt {
    std::string url;                        // the address asked
    std::wstring localPath;                 // where it wrote
    long long speedLimitKB = 0;             // handed to UrlDownloaderCURL::Download
    long long speedLimitBytesPerSecond = 0; // what the transfer holds to (KB × 1024)
    bool ok = false;
    int errorCode = 0; // the downloader's last result code
    HttpResult result; // the same with its kind
};

struct PackageDownloadResult {
    int generation = 0;
    PackageDownloadOutcome outcome = PackageDownloadOutcome::Failed;
    std::string url;        // the address that completed or paused ("" when failed)
    bool onBackup = false;  // that address is a backup one
    std::wstring localPath; // the one file every address wrote: named after the main address
    int backupIndex = -1;   // for m_package.backupIndex: the backup paused on, else -1
    // m_downloadErrorText = errorText when setErrorText (failed, or paused on a backup).
    bool setErrorText = false;
    std::wstring errorText;
    bool setIdle = false; // m_isIdle = 1 (paused)
    // The main address completed: EnableAutoDown and ReserveGameSwitch become 0 and the
    // section FEATURE_DOWN is saved (SaveFeatureDownConfig with no store).
    bool clearPreDownloadSwitches = false;
    bool unsafeName = false; // the address names no safe file: counted as failed, nothing fetched
    std::vector<PackageDownloadAttempt> attempts;
    std::vector<unsigned> sleeps;   // the waits between attempts, in ms
    std::vector<int> taskbarStates; // the states handed to taskbarState, in order
    // The status events, the worker's message and TIMER_DOWNLOAD_REPORT killed, in order.
    LifecycleSteps steps;
};

// Downloads the current entry of the queue. Never throws. Download worker.
PackageDownloadResult RunPackageDownload(const PackageDownloadRequest& request);

// The text of a download that failed on every address: CURL_DOWNLOAD_ERROR_FULL_DISK for
// result codes 23 and 70 (or a disk-full result), else CURL_DOWNLOAD_ERROR with its
// "%lu" filled with lastErrorText.
std::wstring DownloadFailureText(int lastErrorCode, const HttpResult& lastResult, const std::wstring& lastErrorText);

// What the pause and continue buttons act on. The repair pool only while a repair runs:
// a pool that a finished repair left behind must not swallow a later package's continue.
enum class PauseTarget { PackageDownload, RepairPool };
PauseTarget ChoosePauseTarget(bool repairPoolExists, bool repairRunning);

// The pause click (OnCancleDownloadBtnClick): on what, whether btn_continuedownload is
// enabled at once (a pool pauses at once; a package transfer only once its worker
// posted WM_GAME_DOWNLOAD_PAUSED) and the log line. The window then shows the button
// and sets the pause flag.
struct PausePlan {
    PauseTarget target = PauseTarget::PackageDownload;
    bool continueEnabled = false;
    std::wstring logText;
};
PausePlan PlanPause(bool repairPoolExists, bool repairRunning);

// The continue click (OnContinueDownloadBtnClick): on what, the button to show, the
// pool's new limit in bytes per second, and whether a package worker starts (a package
// with a current address: the pause flag cleared, down_progress shown, the detail report).
struct ContinuePlan {
    PauseTarget target = PauseTarget::PackageDownload;
    std::wstring button; // "btn_stopdownload" or "btn_stopupdate"
    long long repairSpeedLimitBytesPerSecond = 0;
    bool startWorker = false;
};
ContinuePlan PlanContinue(bool repairPoolExists, bool repairRunning, int isUpdate,
                          const std::wstring& currentDownloadUrl, const std::wstring& speedLimitText);
