/*
 * Keeps the slice plan of one download attempt, the temporary file the slices write into, and the
 * index file's path. CreateTmpFile drops the old plan, creates the file at full size and cuts new
 * slices. TakeNextSlice then hands out idle slices and can retire completed ones from the multi
 * handle. DownloadedSize and SlicesSnapshot read the plan under m_planMutex for other threads, and
 * ReplacePlan swaps it under the same mutex.
 */
#include "SliceManager.h"

#include <string>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "Slice.h"
#include "SlicePlan.h"
#include "TargetFile.h"
#include "WriteBehind.h"
#include "Win32.h"

namespace DOWNLOADER {

SliceManager::SliceManager(DownloadOptions* options, const std::string& redirectUrl)
    : m_redirectUrl(redirectUrl), m_options(options)
{
    // The index path is fixed at construction from the target path.
    m_indexPath = IndexFilePath();
}

SliceManager::~SliceManager()
{
    Reset();
}

std::string SliceManager::IndexFilePath() const
{
    const std::string& target = m_options->targetFilePath;
    // Only a backslash separates the directory. For example, "C:\d\f.bin" gives
    // "C:\d\f.bin.efdindex", and a path without a backslash gives its name plus ".efdindex".
    size_t slash = target.rfind('\\');
    std::string directory;
    std::string name = target;
    if (slash != std::string::npos) {
        name = target.substr(slash + 1);
        if (slash != 0) {
            directory = target.substr(0, slash);
        }
    }
    std::string path = directory;
    if (!path.empty() && path.back() != '\\') {
        path += '\\';
    }
    return path + name + ".efdindex";
}

Result SliceManager::CreateTmpFile(bool acceptRanges)
{
    // The old slices are destroyed first, and each waits for its pending write, so no write still
    // targets the file object being replaced.
    ReplacePlan({});
    std::string tmpPath = m_options->targetFilePath + ".tmp";
    m_tmpFile.reset();
    m_tmpFile = std::make_shared<TargetFile>(tmpPath);
    SetLastError(0);
    if (!m_tmpFile->Create(m_fileSize)) {
        FormatLog(m_options->errorOutput,
                  "[downloader] create temp file failed,code=%d, path=%s, origin_file_size_=%lld",
                  static_cast<int>(GetLastError()), tmpPath.c_str(), m_fileSize.load());
        return CREATE_TARGET_FILE_FAILED;
    }
    // shared_from_this requires that a shared pointer already owns this manager. Each slice holds
    // it only weakly.
    std::shared_ptr<SliceManager> self = shared_from_this();
    std::vector<std::shared_ptr<Slice>> plan;
    for (const SliceRange& range :
         CutSlicePlan(m_fileSize, acceptRanges, m_options->slicePolicy, m_options->slicePolicyValue)) {
        plan.push_back(std::make_shared<Slice>(range.index, range.begin, range.end, 0, self));
    }
    ReplacePlan(std::move(plan));
    DumpSliceState();
    return SUCCESSED;
}

std::shared_ptr<Slice> SliceManager::TakeNextSlice(bool retireFinished, CURLM* multi)
{
    // Retiring completed slices needs the multi handle to remove their transfers from.
    bool retire = retireFinished && multi != nullptr;
    std::shared_ptr<Slice> next;
    for (const std::shared_ptr<Slice>& slice : m_slices) {
        if (slice->IsCompleted()) {
            if (!retire) {
                continue;
            }
            if (slice->easyHandle != nullptr) {
                CURLMcode code = curl_multi_remove_handle(multi, slice->easyHandle);
                // CURLM_CALL_MULTI_PERFORM is treated as success here.
                if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM) {
                    FormatLog(m_options->errorOutput, "[downloader] curl_multi_remove_handle failed: %ld.",
                              static_cast<long>(code));
                }
                curl_easy_cleanup(slice->easyHandle);
                slice->easyHandle = nullptr;
            }
            // The result of the flush is not checked here; the cache is freed whether or not the
            // flush succeeded.
            slice->FlushToDisk();
            slice->ReleaseCache();
            continue;
        }
        // Only the first idle slice is handed out. When retiring, the loop stops there, so
        // completed slices further on wait for a later call.
        if (!next && slice->state == Slice::Idle) {
            next = slice;
            slice->state = Slice::HandedOut;
            if (retire) {
                break;
            }
        }
    }
    return next;
}

long long SliceManager::DownloadedSize()
{
    long long total = 0;
    // The lock lets the progress thread sum the counts while the run's thread may replace the
    // plan.
    std::lock_guard<std::mutex> lock(m_planMutex);
    for (const std::shared_ptr<Slice>& slice : m_slices) {
        long long written = 0;
        long long cached = 0;
        slice->Counters(written, cached);
        total += written + cached;
    }
    return total;
}

void SliceManager::Flush()
{
    FormatLog(m_options->verboseOutput, "[downloader] Start flushing cache to disk.");
    for (const std::shared_ptr<Slice>& slice : m_slices) {
        slice->FlushToDisk();
    }
    if (!WriteIndex()) {
        FormatLog(m_options->errorOutput, "[downloader] Flush index file failed.");
    }
}

void SliceManager::DumpSliceState()
{
    std::string text;
    for (size_t position = 0; position < m_slices.size(); ++position) {
        const std::shared_ptr<Slice>& slice = m_slices[position];
        long long written = 0;
        long long cached = 0;
        slice->Counters(written, cached);
        text += "<" + std::to_string(position) + "> [" + std::to_string(slice->begin) + "~" +
                std::to_string(slice->end) + "] (";
        // The length shown is end - begin, or "*" for an open end.
        text += slice->end == -1 ? std::string("*") : std::to_string(slice->end - slice->begin);
        text += "), Disk: " + std::to_string(written) + ", Buffer: " + std::to_string(cached) + "\r\n";
    }
    // The text is data, not a format: it goes through "%s".
    FormatLog(m_options->verboseOutput, "%s", text.c_str());
}

void SliceManager::Reset()
{
    m_tmpFile.reset();
    ReplacePlan({});
}

void SliceManager::SpreadSpeedCap(int maxDownloadSpeed)
{
    std::lock_guard<std::mutex> lock(m_planMutex);
    if (m_slices.empty()) {
        return;
    }
    long long count = static_cast<long long>(m_slices.size());
    // Every slice gets the quotient plus the remainder, so the sum may pass the limit slightly.
    long long cap = maxDownloadSpeed / count + maxDownloadSpeed % count;
    for (const std::shared_ptr<Slice>& slice : m_slices) {
        slice->speedCap = cap < 0 ? 0.0 : static_cast<double>(cap);
    }
}

WriteBehind& SliceManager::Writer()
{
    if (!m_writer) {
        // The writer thread is created on first use, so a download without split caches never
        // starts one.
        m_writer = std::make_unique<WriteBehind>();
    }
    return *m_writer;
}

std::vector<std::shared_ptr<Slice>> SliceManager::SlicesSnapshot()
{
    std::lock_guard<std::mutex> lock(m_planMutex);
    return m_slices;
}

void SliceManager::ReplacePlan(std::vector<std::shared_ptr<Slice>> slices)
{
    {
        std::lock_guard<std::mutex> lock(m_planMutex);
        // Swapping moves the old slices into the local vector. They are destroyed when it goes out
        // of scope after the lock is released, so their waits for pending writes do not hold
        // m_planMutex.
        m_slices.swap(slices);
    }
    // The old slices are destroyed here, outside the lock.
}

void SliceManager::CloseTmpFile()
{
    if (m_tmpFile) {
        m_tmpFile->Close();
    }
}

} // namespace DOWNLOADER
