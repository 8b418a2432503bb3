#pragma once
#include <Win32.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class UrlDownloaderCURL;

// The launcher's own update: the installer of a newer launcher is downloaded into the
// user's temporary folder, checked against the MD5 of the version answer and started
// with "/S=update". Blocking; the update dialog's worker and its UI thread call these.

// The user's temporary folder (GetTempPathW, cut after its last '\'), taken once per
// process. Any thread.
const std::wstring& LauncherTempFolder();

// The installer's file name: the last segment of url's path, its query and fragment left
// out (the whole url when it has no '/'); "" when that is not a safe file name
// (IsSafeFileName), so that no address names a file outside the temporary folder.
std::wstring InstallerFileName(const std::string& url);

// What the installer download needs (DownloadGameClientThread).
struct InstallerDownloadRequest {
    // The dialog's own downloader, with its stop check and progress sink bound. Required.
    UrlDownloaderCURL* downloader = nullptr;
    std::vector<std::string> urls; // launcher_url, then launcher_url_backup (either may be "")
    std::string md5;               // launcher_md5 of the version answer
    std::wstring tempFolder;       // where the installer goes, ending with '\'
    // The dialog's stop flag (m_stopDownload): once set, the run ends at the next step,
    // its waits included. May be null.
    const std::atomic<bool>* stop = nullptr;
    // The wait after a pass that failed; null waits on the layer's clock in slices that
    // end early when stop is set. Tests record.
    std::function<void(unsigned ms)> sleep;
    // The taskbar's progress state (2 normal) before each transfer; may be null.
    std::function<void(int state)> taskbarState;
};

enum class InstallerDownloadOutcome {
    Done,    // an installer whose MD5 matches is at installerPath: WM_LAUNCHER_DOWNLOAD_DONE
    Failed,  // both passes failed: WM_LAUNCHER_DOWNLOAD_FAILED with errorText
    Stopped, // the stop flag ended it: nothing is posted
};

// One address of one pass.
struct InstallerDownloadAttempt {
    std::string url;
    std::wstring path;        // where it was written ("" for a refused name)
    bool refusedName = false; // the address names no safe file: nothing fetched
    bool transferred = false; // the transfer completed
    bool md5Matched = false;  // ... and the file's MD5 is the answer's
    int errorCode = 0;        // the downloader's last code after a failed transfer
};

struct InstallerDownloadResult {
    InstallerDownloadOutcome outcome = InstallerDownloadOutcome::Failed;
    std::wstring installerPath; // m_installerPath: the last path a transfer wrote
    std::string url;            // the address of the checked installer
    std::wstring errorText;     // m_errorText: what the dialog shows after a failure
    std::vector<InstallerDownloadAttempt> attempts;
    std::vector<unsigned> sleeps; // the waits after failed passes, in ms
};

// Up to two passes over the addresses in order, 3 s after each pass that failed: an
// empty address is skipped; any file already at the installer's path is deleted first,
// so an old file is never resumed; a completed transfer counts only when its MD5 equals
// md5 (letter case ignored; an empty md5 never matches), else the file is deleted.
// The error text is the last transfer error's (CURL_DOWNLOAD_ERROR_FULL_DISK or
// CURL_DOWNLOAD_ERROR with the code), NEED_REDOWN_FILE when the last failure was a
// mismatch, and CURL_DOWNLOAD_ERROR with 0 when no address could be tried. Never
// throws. The dialog's worker thread.
InstallerDownloadResult RunInstallerDownload(const InstallerDownloadRequest& request);

// What was found at the installer's path right before its start.
enum class InstallerCheck {
    Ready,   // the file there is the checked installer: held open, with its run bit
    Missing, // no file opens for reading there: nothing is started or shown
    Changed, // it no longer matches md5 (replaced or changed since the download): deleted
};

// Opens the installer at path for reading, sharing it only for reading (so that nothing
// can change, replace or delete it while the handle is open), hashes it through that
// handle and compares with md5 (letter case ignored). Ready leaves the open handle in
// *held, which the caller closes once the installer has started; the file has its run
// bit then. The UI thread, right before the start.
InstallerCheck HoldCheckedInstaller(const std::wstring& path, const std::string& md5, HANDLE* held);

// Whether path still names the file that held is open on.
bool PathNamesHeldFile(const std::wstring& path, HANDLE held);
