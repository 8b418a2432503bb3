/*
 * Runs one game-package download on a worker thread and turns it into a PackageDownloadResult: the
 * outcome, the attempts and waits it made, and the LifecycleSteps the main window then carries out
 * in order. RunPackageDownload handles a missing downloader and exceptions, and hands the work to
 * CDownloadRun. CDownloadRun tries the current address and, only when that is the package's main
 * address, each backup once. CPackageTransferHooks ties the downloader's progress and stop check
 * to a shared pause flag. The other functions parse the speed-limit text, build the failure text
 * from the last transfer error and plan the pause and continue buttons.
 */
#include "PackageDownload.h"

#include <Win32.h>

#include <exception>

#include "InstallState.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "StatusReport.h"
#include "StringUtil.h"
#include "http/UrlDownloaderCURL.h"
#include "resource/CResourceRegistry.h"
#include "runtime/CGameCilentRuntime.h"

namespace {

// Only an address other than the main one gets a second try, 3 s after the first. A failed main
// address breaks out after one try and goes to its backups.
constexpr unsigned kRetryWaitMs = 3000;
constexpr int kAttemptsPerAddress = 2;

// TBPF_NORMAL and TBPF_PAUSED of the taskbar's progress states.
constexpr int kTaskbarNormal = 2;
constexpr int kTaskbarPaused = 8;

// One run over a request's addresses. It writes straight into the caller's result and keeps
// references, so it must not outlive the request or the result, and request.downloader must be
// non-null.
class CDownloadRun {
public:
    CDownloadRun(const PackageDownloadRequest& request, PackageDownloadResult& result)
        : m_request(request), m_result(result), m_downloader(*request.downloader)
    {
    }

    void Run();

private:
    // Paused ends the whole run at once: no retry, no backup and no failure text.
    enum class Attempt { Done, Paused, Failed };

    Attempt Try(const std::string& url);
    void Status(int status, const std::string& text);
    void Taskbar(int state);
    void Succeeded(const std::string& url, bool onBackup);
    void Paused(const std::string& url);
    void AllFailed();
    void Sleep(unsigned ms);

    const PackageDownloadRequest& m_request;
    PackageDownloadResult& m_result;
    UrlDownloaderCURL& m_downloader;
};

void CDownloadRun::Run()
{
    LOG_INFO("开启下载游戏线程");
    const GamePackage& package = m_request.package;
    const std::string current = WStringToUtf8(m_request.currentDownloadUrl);
    // isMain is false when the current address is empty or differs from package.url. Such a run
    // tries that one address up to twice and never goes to the backups.
    const bool isMain = !current.empty() && current == package.url;
    if (!m_downloader.Init()) {
        LOG_ERROR("no transfer handle for the package download");
        AllFailed();
        return;
    }
    std::string url = current;
    LOG_INFO("下载文件：" + url);
    // backupIndex is where an earlier paused run stopped. A negative value, or an index outside
    // backupUrls, resumes on the main address.
    const int resumeIndex = package.backupIndex;
    const bool resumeOnBackup =
        isMain && resumeIndex >= 0 && static_cast<size_t>(resumeIndex) < package.backupUrls.size();
    if (resumeOnBackup) {
        url = package.backupUrls[resumeIndex];
        LOG_INFO("切线下载文件：" + url);
    }

    // Every address of a package writes the one file named after its main address, which
    // the verification and the unpacking look for.
    if (!PackageLocalPath(m_request.installPath, current, m_result.localPath)) {
        // unsafeName makes AllFailed report code 0 with its own cause instead of the downloader's
        // last error.
        m_result.unsafeName = true;
        LOG_ERROR("the download address names no safe file name, it counts as failed: " + current);
        AllFailed();
        return;
    }
    // Settings are saved before the first transfer, through the request's hook when one is given,
    // otherwise through the runtime's config.
    if (m_request.saveSettings)
        m_request.saveSettings();
    else
        CGameCilentRuntime::GetInstance()->SaveConfig();
    Taskbar(kTaskbarNormal);
    LOG_INFO_W(L"保存到本地：" + m_result.localPath);

    for (int attempt = 0; attempt < kAttemptsPerAddress; ++attempt) {
        const Attempt outcome = Try(url);
        if (outcome == Attempt::Done) {
            LOG_INFO_W(L"下载成功：" + m_result.localPath);
            m_result.clearPreDownloadSwitches = true;
            Succeeded(url, resumeOnBackup);
            return;
        }
        if (outcome == Attempt::Paused) {
            Paused(url);
            return;
        }
        Status(kStatusDownloadFailed, "download package failed: " + url);
        LOG_INFO_W(L"下载失败" + m_result.localPath);
        if (isMain) break;
        if (attempt + 1 < kAttemptsPerAddress) {
            Sleep(kRetryWaitMs);
            LOG_INFO("下载重试");
        }
    }
    if (!isMain || package.backupUrls.empty()) {
        AllFailed();
        return;
    }

    // The main address failed: on to the backups at once, the one tried first replaced
    // by the main address.
    for (size_t j = 0; j < package.backupUrls.size(); ++j) {
        // Example: with backups [A, B] and backupIndex 1, the first pass tried B, so this loop
        // tries A and then the main address in B's place. Each address is still tried only once.
        const std::string backup =
            resumeOnBackup && static_cast<int>(j) == resumeIndex ? current : package.backupUrls[j];
        LOG_INFO("开始切线：" + backup);
        // Each backup gets a fresh transfer handle. A handle that cannot be had counts as that
        // backup failing, and the loop moves on.
        if (!m_downloader.Init()) {
            LOG_ERROR("no transfer handle for " + backup);
            Status(kStatusDownloadFailed, "spare download file failed: " + backup);
            continue;
        }
        const Attempt outcome = Try(backup);
        if (outcome == Attempt::Done) {
            LOG_INFO("切线下载成功：" + backup);
            Succeeded(backup, backup != current);
            return;
        }
        if (outcome == Attempt::Paused) {
            // The index is kept so that the next continue resumes on this backup, and the
            // downloader's text becomes the error text.
            m_result.backupIndex = static_cast<int>(j);
            m_result.setErrorText = true;
            m_result.errorText = m_downloader.m_errorText;
            Paused(backup);
            return;
        }
        Status(kStatusDownloadFailed, "spare download file failed: " + backup);
        LOG_INFO("切线下载失败：" + backup);
    }
    AllFailed();
}

CDownloadRun::Attempt CDownloadRun::Try(const std::string& url)
{
    PackageDownloadAttempt attempt;
    attempt.url = url;
    attempt.localPath = m_result.localPath;
    if (!m_request.speedLimitText.empty()) LOG_INFO_W(L"处理设置限速：" + m_request.speedLimitText);
    attempt.speedLimitKB = ParseSpeedLimitKB(m_request.speedLimitText);
    attempt.speedLimitBytesPerSecond = SpeedLimitBytesPerSecond(m_request.speedLimitText);
    attempt.ok = m_downloader.Download(Utf8ToWString(url).c_str(), m_result.localPath.c_str(), attempt.speedLimitKB);
    // The downloader's code and result are copied at once, because the next Download overwrites
    // them and AllFailed reads only the last ones.
    attempt.errorCode = m_downloader.m_errorCode;
    attempt.result = m_downloader.m_result;
    m_result.attempts.push_back(attempt);
    if (attempt.ok) return Attempt::Done;
    if (m_downloader.m_result.IsPaused() || (m_downloader.m_serverError == 0 && m_downloader.m_errorCode == 42))
        return Attempt::Paused;
    return Attempt::Failed;
}

void CDownloadRun::Status(int status, const std::string& text)
{
    m_result.steps.push_back(
        LifecycleStep::Event(BuildLauncherStatusEvent(status, text, m_request.startTimeMs, CurrentTimeMs())));
}

void CDownloadRun::Taskbar(int state)
{
    m_result.taskbarStates.push_back(state);
    if (m_request.taskbarState) m_request.taskbarState(state);
}

// backupIndex -1 clears the resume point. A success in the first loop reports its status before
// stopping the report timer. A backup's success stops the timer first and reports its own status
// text.
void CDownloadRun::Succeeded(const std::string& url, bool onBackup)
{
    m_result.outcome = PackageDownloadOutcome::Success;
    m_result.url = url;
    m_result.onBackup = onBackup;
    m_result.backupIndex = -1;
    m_result.steps.push_back(LifecycleStep::Post(WM_GAME_DOWNLOAD_SUCCESS));
    if (m_result.clearPreDownloadSwitches) {
        Status(kStatusDownloadDone, "download package completed: " + url);
        m_result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
    } else {
        m_result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
        Status(kStatusDownloadDone, "spare download file success: " + url);
    }
}

void CDownloadRun::Paused(const std::string& url)
{
    LOG_INFO("下载暂停 启用继续下载：" + url);
    m_result.outcome = PackageDownloadOutcome::Paused;
    m_result.url = url;
    // onBackup follows the address, so a first-loop pause while resuming on a backup still counts
    // as being on a backup.
    m_result.onBackup = url != WStringToUtf8(m_request.currentDownloadUrl);
    m_result.setIdle = true;
    Taskbar(kTaskbarPaused);
    m_result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
    m_result.steps.push_back(LifecycleStep::Post(WM_GAME_DOWNLOAD_PAUSED));
}

// The cause comes from the downloader's last transfer, which in the backup loop is the last backup
// tried. An unsafe name reports code 0 with its own cause.
void CDownloadRun::AllFailed()
{
    LOG_INFO_W(L"下载失败：" + m_downloader.m_errorText);
    m_result.outcome = PackageDownloadOutcome::Failed;
    m_result.url.clear();
    m_result.setErrorText = true;
    std::wstring cause = m_downloader.m_errorText;
    if (m_result.unsafeName) cause = L"the address names no safe file name";
    m_result.errorText = m_result.unsafeName
                             ? DownloadFailureText(0, HttpResult(), cause)
                             : DownloadFailureText(m_downloader.m_errorCode, m_downloader.m_result, cause);
    Status(kStatusDownloadFailed, "download file failed :" + WStringToUtf8(m_result.errorText));
    m_result.steps.push_back(LifecycleStep::Post(WM_GAME_DOWNLOAD_FAILED));
    m_result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
}

// Each wait is recorded, even when the request's hook replaces the real sleep.
void CDownloadRun::Sleep(unsigned ms)
{
    m_result.sleeps.push_back(ms);
    if (m_request.sleep)
        m_request.sleep(ms);
    else
        ::Sleep(ms);
}

} // namespace

// Reads only the leading decimal digits: "512" and "512KB/s" give 512, while "" or "abc" give 0,
// which means no limit. If a digit arrives after the value has passed 2^40, the whole text returns
// 0.
long long ParseSpeedLimitKB(const std::wstring& speedLimitText)
{
    long long value = 0;
    for (wchar_t c : speedLimitText) {
        if (c < L'0' || c > L'9') break;
        // A limit beyond any link is no limit at all; never let the number overflow.
        if (value > (1LL << 40)) return 0;
        value = value * 10 + (c - L'0');
    }
    return value;
}

long long SpeedLimitBytesPerSecond(const std::wstring& speedLimitText)
{
    // The parse keeps the KB value near 1.1e13 at most, so multiplying by 1024 stays far inside
    // long long. For example, "128" gives 131072.
    return ParseSpeedLimitKB(speedLimitText) * 1024;
}

CPackageTransferHooks::CPackageTransferHooks(const std::atomic<int>* paused, std::function<void(int)> progress)
    : m_paused(paused), m_progress(std::move(progress))
{
}

// The downloader calls back into this object, so the hooks must stay alive for as long as it
// transfers.
void CPackageTransferHooks::Bind(UrlDownloaderCURL& downloader)
{
    downloader.SetProgressCallback(this, &CPackageTransferHooks::OnProgress);
    downloader.SetStopCheck(this, &CPackageTransferHooks::IsPaused);
}

// Progress is dropped while the pause flag is nonzero, so a transfer that is stopping reports no
// further percentages.
void CPackageTransferHooks::OnProgress(int percent)
{
    if (m_paused && m_paused->load() != 0) return;
    if (m_progress) m_progress(percent);
}

int CPackageTransferHooks::IsPaused()
{
    return m_paused ? m_paused->load() : 0;
}

// A missing downloader and any std::exception both end as a failure with code 0 and the same two
// steps as AllFailed, so the window still learns that the download ended.
PackageDownloadResult RunPackageDownload(const PackageDownloadRequest& request)
{
    PackageDownloadResult result;
    result.generation = request.generation;
    result.backupIndex = request.package.backupIndex;
    if (request.downloader == nullptr) {
        LOG_ERROR("the package download has no downloader");
        result.setErrorText = true;
        result.errorText = DownloadFailureText(0, HttpResult(), L"no downloader");
        result.steps.push_back(LifecycleStep::Post(WM_GAME_DOWNLOAD_FAILED));
        result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
        return result;
    }
    try {
        CDownloadRun(request, result).Run();
    } catch (const std::exception& e) {
        LOG_ERROR(std::string("the package download failed: ") + e.what());
        // The partial result is thrown away, keeping only generation and backupIndex, so no
        // half-finished steps reach the window.
        result = PackageDownloadResult();
        result.generation = request.generation;
        result.backupIndex = request.package.backupIndex;
        result.setErrorText = true;
        result.errorText = DownloadFailureText(0, HttpResult(), Utf8ToWString(e.what()));
        result.steps.push_back(LifecycleStep::Post(WM_GAME_DOWNLOAD_FAILED));
        result.steps.push_back(LifecycleStep::StopTimer(TIMER_DOWNLOAD_REPORT));
    }
    return result;
}

// Precedence: a full disk comes first, then a system error naming the install folder, then the
// generic text with lastErrorText in its %lu.
std::wstring DownloadFailureText(int lastErrorCode, const HttpResult& lastResult, const std::wstring& lastErrorText)
{
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    const bool statusCode = lastResult.GetKind() == HttpResultKind::HttpStatus;
    // Codes 23 and 70 count as a full disk only when the last result is not an HTTP status.
    if (lastResult.IsDiskFull() || (!statusCode && (lastErrorCode == 23 || lastErrorCode == 70)))
        return texts->GetText(L"CURL_DOWNLOAD_ERROR_FULL_DISK");
    // The package's file in the install folder cannot be made or written: the folder is the
    // cause, with the system's own words, not the network.
    if (lastResult.GetKind() == HttpResultKind::SystemError)
        return texts->GetText(L"SELECT_INSTALL_PATH_ERROR") + L" (" + lastErrorText + L")";
    // The text comes from a language table: its "%lu" is filled in place and nothing else
    // in it is read as a format.
    return ReplaceAll(texts->GetText(L"CURL_DOWNLOAD_ERROR"), L"%lu", lastErrorText);
}

// Pause and continue act on the repair pool only while it exists and is running. Otherwise they
// act on the package download.
PauseTarget ChoosePauseTarget(bool repairPoolExists, bool repairRunning)
{
    return repairPoolExists && repairRunning ? PauseTarget::RepairPool : PauseTarget::PackageDownload;
}

PausePlan PlanPause(bool repairPoolExists, bool repairRunning)
{
    PausePlan plan;
    plan.target = ChoosePauseTarget(repairPoolExists, repairRunning);
    plan.continueEnabled = plan.target == PauseTarget::RepairPool;
    plan.logText = plan.continueEnabled ? L"下载暂停 不禁用继续下载" : L"下载暂停 先禁用继续下载";
    return plan;
}

ContinuePlan PlanContinue(bool repairPoolExists, bool repairRunning, int isUpdate,
                          const std::wstring& currentDownloadUrl, const std::wstring& speedLimitText)
{
    ContinuePlan plan;
    plan.target = ChoosePauseTarget(repairPoolExists, repairRunning);
    if (plan.target == PauseTarget::RepairPool) {
        plan.button = L"btn_stopdownload";
        plan.repairSpeedLimitBytesPerSecond = SpeedLimitBytesPerSecond(speedLimitText);
        return plan;
    }
    plan.button = isUpdate != 0 ? L"btn_stopupdate" : L"btn_stopdownload";
    // The package worker restarts only when there is a current address to resume.
    plan.startWorker = !currentDownloadUrl.empty();
    return plan;
}
