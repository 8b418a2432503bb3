/*
 * Downloads the launcher's installer into the temporary folder and checks it before it is started.
 * CInstallerRun walks the address list in two passes with a pause after each, deletes any leftover
 * file, downloads afresh and accepts a file only when its MD5 matches the expected one; the result
 * records every attempt and pause and a text for the failure. HoldCheckedInstaller re-hashes the
 * file through a handle it keeps open and gives it the run bit, and PathNamesHeldFile tells
 * whether a path still names that held file.
 */
#include "LauncherUpdate.h"

#include <exception>

#include "InstallState.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "PackageVerify.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/UrlDownloaderCURL.h"
#include "resource/CResourceRegistry.h"

namespace {

// Two passes over the list; a 3000 ms pause follows each pass, the last one included, waited in
// 100 ms slices.
constexpr int kPasses = 2;
constexpr unsigned kPassWaitMs = 3000;
constexpr unsigned kWaitSliceMs = 100;
constexpr int kTaskbarNormal = 2; // TBPF_NORMAL
// The downloader's error code read as a stop; it ends the run only when the stop flag is set as
// well.
constexpr int kStoppedCode = 42;  // the stop query answered true

// Level-2 log lines tagged with this file and the thread name; kThreadName is declared after the
// macros but before any use.
#define UPDATE_LOG(message) CLogger::GetInstance().Write(2, LAUNCHER_SOURCE_FILE, __LINE__, kThreadName, message)
#define UPDATE_LOG_W(message) CLogger::GetInstance().WriteW(2, LAUNCHER_SOURCE_FILE, __LINE__, kThreadName, message)
const char kThreadName[] = "CLauncherUpdateWnd::DownloadGameClientThread";

bool Stopped(const InstallerDownloadRequest& request)
{
    return request.stop != nullptr && request.stop->load();
}

class CInstallerRun {
public:
    // Keeps references to the request and result, so both must outlive the run; request.downloader
    // must be non-null, which RunInstallerDownload checks.
    CInstallerRun(const InstallerDownloadRequest& request, InstallerDownloadResult& result)
        : m_request(request), m_result(result), m_downloader(*request.downloader)
    {
    }

    void Run();

private:
    enum class Attempt { Done, Failed, Stopped };
    Attempt Try(const std::string& url);
    void Wait(unsigned ms);

    const InstallerDownloadRequest& m_request;
    InstallerDownloadResult& m_result;
    UrlDownloaderCURL& m_downloader;
    // Whether the last failed transfer was an MD5 mismatch; it picks the final error text.
    bool m_lastWasMismatch = false;
    // Set once an address passes the name check; with none tried, the final text is the generic
    // failure.
    bool m_anyTried = false;
};

void CInstallerRun::Run()
{
    UPDATE_LOG("开启下载器下载线程");
    // With addresses {a, b} the order is a, b, pause, a, b, pause, then Failed.
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const std::string& url : m_request.urls) {
            if (Stopped(m_request)) {
                m_result.outcome = InstallerDownloadOutcome::Stopped;
                return;
            }
            // Empty addresses are skipped without an attempt record.
            if (url.empty()) continue;
            const Attempt attempt = Try(url);
            if (attempt == Attempt::Done) {
                m_result.outcome = InstallerDownloadOutcome::Done;
                m_result.url = url;
                return;
            }
            if (attempt == Attempt::Stopped) {
                m_result.outcome = InstallerDownloadOutcome::Stopped;
                return;
            }
        }
        Wait(kPassWaitMs);
    }
    // A stop seen only during the final pause still reports Stopped.
    if (Stopped(m_request)) {
        m_result.outcome = InstallerDownloadOutcome::Stopped;
        return;
    }
    m_result.outcome = InstallerDownloadOutcome::Failed;
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    // Otherwise the text an earlier transfer failure left in errorText stays.
    if (m_lastWasMismatch)
        m_result.errorText = texts->GetText(L"NEED_REDOWN_FILE");
    else if (!m_anyTried)
        m_result.errorText = DownloadFailureText(0, HttpResult(), L"0");
}

CInstallerRun::Attempt CInstallerRun::Try(const std::string& url)
{
    InstallerDownloadAttempt attempt;
    attempt.url = url;
    const std::wstring name = InstallerFileName(url);
    if (name.empty()) {
        // The address would name a file outside the temporary folder, or a device.
        attempt.refusedName = true;
        m_result.attempts.push_back(attempt);
        UPDATE_LOG("下载器更新地址的文件名不安全，不下载：" + UrlForLog(url));
        return Attempt::Failed;
    }
    m_anyTried = true;
    // Init runs before every attempt; failing it fails this address, not the run.
    if (!m_downloader.Init()) {
        m_result.attempts.push_back(attempt);
        UPDATE_LOG("下载器更新：no transfer handle for " + UrlForLog(url));
        m_lastWasMismatch = false;
        m_result.errorText = DownloadFailureText(0, HttpResult(), L"0");
        return Attempt::Failed;
    }
    attempt.path = m_request.tempFolder + name;
    // installerPath always holds the latest attempted path, a failed one included.
    m_result.installerPath = attempt.path;
    // A file left there is never resumed: it may be an older installer or a damaged one.
    if (IsFileExist(attempt.path.c_str())) ForceDeleteFile(attempt.path);
    // The taskbar callback is optional.
    if (m_request.taskbarState) m_request.taskbarState(kTaskbarNormal);
    UPDATE_LOG("下载器更新：" + url);
    attempt.transferred = m_downloader.Download(Utf8ToWString(url).c_str(), attempt.path.c_str(), 0);
    if (attempt.transferred) {
        std::string md5;
        // The hash's outcome is not checked; only the digest string goes to Md5Matches.
        HashFileMd5(attempt.path, m_request.stop, md5);
        attempt.md5Matched = Md5Matches(md5, m_request.md5);
        m_result.attempts.push_back(attempt);
        if (attempt.md5Matched) {
            UPDATE_LOG("下载器更新下载成功：" + url);
            return Attempt::Done;
        }
        // A mismatching file is deleted at once so no later start can run it.
        ForceDeleteFile(attempt.path);
        UPDATE_LOG("下载器更新的安装包校验失败：" + url + " 期望MD5：" + m_request.md5 + " 实际MD5：" + md5);
        m_lastWasMismatch = true;
        // A stop during the hash shows up as a mismatch; the stop flag then turns it into Stopped.
        return Stopped(m_request) ? Attempt::Stopped : Attempt::Failed;
    }
    attempt.errorCode = m_downloader.m_errorCode;
    m_result.attempts.push_back(attempt);
    UPDATE_LOG_W(L"下载器更新下载失败，开始重试：" + Utf8ToWString(url) + L" 错误原因：" + m_downloader.m_errorText);
    // Error 42 without the stop flag fails the address but leaves the earlier error text and
    // mismatch flag as they were.
    if (m_downloader.m_errorCode == kStoppedCode) return Stopped(m_request) ? Attempt::Stopped : Attempt::Failed;
    UPDATE_LOG_W(L"下载器更新下载失败：" + m_downloader.m_errorText);
    m_lastWasMismatch = false;
    m_result.errorText =
        DownloadFailureText(m_downloader.m_errorCode, m_downloader.m_result, std::to_wstring(m_downloader.m_errorCode));
    return Attempt::Failed;
}

void CInstallerRun::Wait(unsigned ms)
{
    // Each pause is recorded even when the injected sleep replaces the real wait.
    m_result.sleeps.push_back(ms);
    // The injected sleep takes the whole pause at once and the stop flag is not asked here.
    if (m_request.sleep) {
        m_request.sleep(ms);
        return;
    }
    // In slices, so that a dialog that closes meanwhile does not wait for the whole pause.
    for (unsigned waited = 0; waited < ms && !Stopped(m_request); waited += kWaitSliceMs) ::Sleep(kWaitSliceMs);
}

} // namespace

const std::wstring& LauncherTempFolder()
{
    // Computed once per process; later changes to the temporary path are not seen.
    static const std::wstring folder = [] {
        wchar_t buffer[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH, buffer);
        // A zero length or one of MAX_PATH or more gives an empty folder.
        std::wstring path = length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
        const size_t slash = path.rfind(L'\\');
        // The path is cut after its last backslash, so a trailing backslash is kept; a path
        // without one gives "".
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }();
    return folder;
}

std::wstring InstallerFileName(const std::string& url)
{
    // A query or a fragment is not part of the file: kept, it would make a name that no
    // start finds again (and one that is never a safe name).
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name IsSafeFileName refuses gives "", and the caller then downloads nothing for that
    // address.
    return IsSafeFileName(name) ? Utf8ToWString(name) : std::wstring();
}

InstallerDownloadResult RunInstallerDownload(const InstallerDownloadRequest& request)
{
    InstallerDownloadResult result;
    // A missing downloader returns at once with the generic text and no attempts.
    if (request.downloader == nullptr) {
        result.errorText = DownloadFailureText(0, HttpResult(), L"0");
        return result;
    }
    try {
        CInstallerRun(request, result).Run();
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("the launcher installer download failed: ") + e.what());
        // An exception still reports Stopped when the stop flag is set.
        result.outcome = Stopped(request) ? InstallerDownloadOutcome::Stopped : InstallerDownloadOutcome::Failed;
        if (result.errorText.empty()) result.errorText = DownloadFailureText(0, HttpResult(), L"0");
    }
    return result;
}

InstallerCheck HoldCheckedInstaller(const std::wstring& path, const std::string& md5, HANDLE* held)
{
    *held = INVALID_HANDLE_VALUE;
    // Sharing only reads keeps others from writing, deleting or renaming the file while the handle
    // is open, so the hashed bytes are the ones started.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return InstallerCheck::Missing;
    std::string actual;
    // The hash reads from the new handle's start with no stop flag, so it runs to the end or to a
    // read failure.
    const FileHashOutcome hashed = HashOpenFileMd5(file, nullptr, actual);
    // An unreadable file or a different digest closes the handle and deletes the file, so it is
    // never started later.
    if (hashed != FileHashOutcome::Hashed || !Md5Matches(actual, md5)) {
        CloseHandle(file);
        LOG_ERROR_W(L"the launcher installer changed after its check and is not started: " + path + L" expected MD5 " +
                    Utf8ToWString(md5) + L", now " + Utf8ToWString(actual));
        ForceDeleteFile(path);
        return InstallerCheck::Changed;
    }
    // Without its run bit the start fails and says so; the file stays as it is.
    if (!Win32AllowRun(file))
        LOG_ERROR_W(L"the launcher installer cannot be given its run bit: " + path +
                    FormatWString(L" (error %lu)", GetLastError()));
    *held = file;
    return InstallerCheck::Ready;
}

bool PathNamesHeldFile(const std::wstring& path, HANDLE held)
{
    BY_HANDLE_FILE_INFORMATION heldInfo = {}, pathInfo = {};
    // Volume serial number and file index identify one file on one volume, so another spelling of
    // the same file's path still matches.
    if (!GetFileInformationByHandle(held, &heldInfo)) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A path that no longer opens counts as not naming the held file.
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &pathInfo) != FALSE;
    CloseHandle(file);
    return ok && heldInfo.dwVolumeSerialNumber == pathInfo.dwVolumeSerialNumber &&
           heldInfo.nFileIndexHigh == pathInfo.nFileIndexHigh && heldInfo.nFileIndexLow == pathInfo.nFileIndexLow;
}
