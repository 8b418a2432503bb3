/*
 * Turns the repair check's list into download items for one long-lived pool, and turns the pool's
 * four reports into posted window messages. The reporter overload of StartRepairDownload wraps
 * each CRepairReporter method in a lambda that shares the reporter. It then passes those lambdas
 * to the callbacks overload, which starts the pool and only afterwards applies the speed limit.
 * The only state the reporter keeps is the last downloaded count, which is atomic because the
 * pool's threads report concurrently.
 */
#include "RepairDownload.h"

#include "CURLEncode.h"
#include "DownloaderTypes.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PackageDownload.h"
#include "StringUtil.h"
#include "http/CurlTransport.h"

#include <cstdint>

namespace {

// The main window's operation that starts the repair download.
const char kStartWriter[] = "CGameLauncherWnd::OnDownloadRepairFiles";

} // namespace

// Items come out in list order, one per file, with the MD5, target path and size copied unchanged.
// Each file's address is logged before encoding, and both the main and backup addresses are
// encoded.
std::vector<DownloadItem> BuildRepairItems(const std::vector<VersionFileInfo>& files)
{
    CURLEncode encode;
    std::vector<DownloadItem> items;
    items.reserve(files.size());
    for (const VersionFileInfo& file : files) {
        LOG_INFO_AS(kStartWriter, "需要下载的修复文件：" + file.url);
        DownloadItem item;
        item.url = encode.EncodeUtf8Url(file.url);
        item.backup_url = encode.EncodeUtf8Url(file.backupUrl);
        item.md5 = file.md5;
        item.target_path = file.localPath;
        item.size = file.size;
        items.push_back(std::move(item));
    }
    return items;
}

// The pool is created only while the caller's pointer is empty. Its thread count, retry count and
// CA file are therefore set once, and every later call returns the same pool unchanged.
std::shared_ptr<CMultiDownloader> RepairPool(std::shared_ptr<CMultiDownloader>& pool)
{
    if (!pool) {
        pool = std::make_shared<CMultiDownloader>();
        pool->threadCount = 4;
        pool->retryCount = 4;
        // The pool's transfers trust what every other transfer of the launcher trusts.
        pool->caPath = GetCurlTransportSettings().caFile;
    }
    return pool;
}

CRepairReporter::CRepairReporter(std::function<bool(UINT, WPARAM, LPARAM)> post) : m_post(std::move(post)) {}

void CRepairReporter::UpdateProgress(long long totalBytes, long long downloadedBytes)
{
    LOG_INFO_AS("CGameLauncherWnd::UpdateProgress", FormatString("total:%lld cur:%lld", totalBytes, downloadedBytes));
    // Resetting to 0 before the negative check means a negative report leaves DownloadedSize at 0
    // rather than at the previous count.
    m_downloadedSize = 0;
    if (downloadedBytes < 0) return;
    m_downloadedSize = downloadedBytes;
    // The heap string travels with the message. For example, 5242880 of 10485760 bytes gives
    // "5.00/10.00Mb", and the percent below is 50.
    auto* text = new std::wstring(FormatWString(L"%.2lf/%.2lfMb", downloadedBytes / 1048576.0, totalBytes / 1048576.0));
    if (!m_post(WM_REPAIR_SIZE_TEXT, reinterpret_cast<WPARAM>(text), 0)) delete text;
    // A total of 0 gives 0% instead of dividing by zero, and the clamp keeps a downloaded count
    // above the total at 100.
    double percent = totalBytes > 0 ? static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes) * 100 : 0;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    m_post(WM_REPAIR_PROGRESS, static_cast<WPARAM>(static_cast<int>(percent)), 0);
}

void CRepairReporter::UpdateSpeed(long long bytesPerSecond, long long secondsLeft)
{
    LOG_INFO_AS("CGameLauncherWnd::UpdateSpeed", FormatString("Speed:%lld", bytesPerSecond));
    // The speed is truncated to 32 unsigned bits and the seconds to 32 signed bits, so a -1 for
    // unknown time stays -1 in lParam.
    m_post(WM_REPAIR_SPEED, static_cast<WPARAM>(static_cast<uint32_t>(bytesPerSecond)),
           static_cast<LPARAM>(static_cast<int32_t>(secondsLeft)));
}

void CRepairReporter::DownloadGameResult(int code, const std::string& text)
{
    LOG_INFO_AS("CGameLauncherWnd::DownloadGameResult", FormatString("Result:%d msg:", code) + text);
    // The result text is only logged; the window receives just the code.
    m_post(WM_REPAIR_RESULT, 0, static_cast<LPARAM>(code));
}

void CRepairReporter::UpdateDownloadItemResult(const DownloadItem& item, const tagDownloadItemResult& result)
{
    // Any nonzero code counts as a failed item.
    if (result.code != 0) {
        // After the address, the cause: the pool's code and the download's own first error.
        std::string cause = FormatString("; code %d (%s)", result.code, DOWNLOADER::GetResultString(result.code));
        if (!result.cause.empty()) cause += ": " + result.cause;
        LOG_INFO_AS("CGameLauncherWnd::UpdateDownloadItemResult", "下载文件失败" + item.url + cause);
        m_post(WM_REPAIR_ITEM_FAILED, 0, 0);
    } else {
        m_post(WM_REPAIR_ITEM_DONE, 0, 0);
    }
}

void StartRepairDownload(CMultiDownloader& pool, const std::vector<VersionFileInfo>& files,
                         const RepairCallbacks& callbacks, const std::wstring& speedLimitText)
{
    // The callbacks are copied into each lambda so they outlive the caller's struct. The pool
    // reports progress as (done, total), and the lambda swaps it to (total, done).
    RepairCallbacks c = callbacks;
    pool.Start(
        BuildRepairItems(files), [c](long long done, long long total) { c.progress(total, done); },
        [c](long long speed, long long left) { c.speed(speed, left); },
        [c](int code, const std::string& text) { c.result(code, text); },
        [c](const DownloadItem& item, const tagDownloadItemResult& result) { c.item(item, result); }, 0);
    // An empty text sets the limit to 0. Any other text goes through SpeedLimitBytesPerSecond, and
    // is applied after Start has been called.
    if (!speedLimitText.empty()) {
        LOG_INFO_W_AS(kStartWriter, L"处理设置限速：" + speedLimitText);
        pool.SetSpeedLimit(SpeedLimitBytesPerSecond(speedLimitText));
    } else {
        pool.SetSpeedLimit(0);
    }
}

void StartRepairDownload(CMultiDownloader& pool, const std::vector<VersionFileInfo>& files,
                         const std::shared_ptr<CRepairReporter>& reporter, const std::wstring& speedLimitText)
{
    // Every lambda holds its own copy of the shared pointer, so the reporter lives as long as the
    // pool keeps the callbacks.
    std::shared_ptr<CRepairReporter> r = reporter;
    RepairCallbacks callbacks;
    callbacks.progress = [r](long long total, long long done) { r->UpdateProgress(total, done); };
    callbacks.speed = [r](long long speed, long long left) { r->UpdateSpeed(speed, left); };
    callbacks.result = [r](int code, const std::string& text) { r->DownloadGameResult(code, text); };
    callbacks.item = [r](const DownloadItem& item, const tagDownloadItemResult& result) {
        r->UpdateDownloadItemResult(item, result);
    };
    StartRepairDownload(pool, files, callbacks, speedLimitText);
}
