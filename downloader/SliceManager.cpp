#include "SliceManager.h"

#include <string>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "Slice.h"
#include "SlicePlan.h"
#include "TargetFile.h"
#include "Win32.h"

namespace DOWNLOADER {

SliceManager::SliceManager(DownloadOptions* options, const std::string& redirectUrl)
    : redirectUrl_(redirectUrl), options_(options)
{
    indexPath_ = IndexFilePath();
}

SliceManager::~SliceManager()
{
    Reset();
}

std::string SliceManager::IndexFilePath() const
{
    const std::string& target = options_->targetFilePath;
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
    ReplacePlan({});
    std::string tmpPath = options_->targetFilePath + ".tmp";
    tmpFile_.reset();
    tmpFile_ = std::make_shared<TargetFile>(tmpPath);
    SetLastError(0);
    if (!tmpFile_->Create(fileSize_)) {
        FormatLog(options_->errorOutput,
                  "[downloader] create temp file failed,code=%d, path=%s, origin_file_size_=%lld",
                  static_cast<int>(GetLastError()), tmpPath.c_str(), fileSize_.load());
        return CREATE_TARGET_FILE_FAILED;
    }
    std::shared_ptr<SliceManager> self = shared_from_this();
    std::vector<std::shared_ptr<Slice>> plan;
    for (const SliceRange& range :
         CutSlicePlan(fileSize_, acceptRanges, options_->slicePolicy, options_->slicePolicyValue)) {
        plan.push_back(std::make_shared<Slice>(range.index, range.begin, range.end, 0, self));
    }
    ReplacePlan(std::move(plan));
    DumpSliceState();
    return SUCCESSED;
}

std::shared_ptr<Slice> SliceManager::TakeNextSlice(bool retireFinished, CURLM* multi)
{
    bool retire = retireFinished && multi != nullptr;
    std::shared_ptr<Slice> next;
    for (const std::shared_ptr<Slice>& slice : slices_) {
        if (slice->IsCompleted()) {
            if (!retire) {
                continue;
            }
            if (slice->easyHandle != nullptr) {
                CURLMcode code = curl_multi_remove_handle(multi, slice->easyHandle);
                if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM) {
                    FormatLog(options_->errorOutput, "[downloader] curl_multi_remove_handle failed: %ld.",
                              static_cast<long>(code));
                }
                curl_easy_cleanup(slice->easyHandle);
                slice->easyHandle = nullptr;
            }
            slice->FlushToDisk();
            slice->ReleaseCache();
            continue;
        }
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
    std::lock_guard<std::mutex> lock(planMutex_);
    for (const std::shared_ptr<Slice>& slice : slices_) {
        long long written = 0;
        long long cached = 0;
        slice->Counters(written, cached);
        total += written + cached;
    }
    return total;
}

void SliceManager::Flush()
{
    FormatLog(options_->verboseOutput, "[downloader] Start flushing cache to disk.");
    for (const std::shared_ptr<Slice>& slice : slices_) {
        slice->FlushToDisk();
    }
    if (!WriteIndex()) {
        FormatLog(options_->errorOutput, "[downloader] Flush index file failed.");
    }
}

void SliceManager::DumpSliceState()
{
    std::string text;
    for (size_t position = 0; position < slices_.size(); ++position) {
        const std::shared_ptr<Slice>& slice = slices_[position];
        long long written = 0;
        long long cached = 0;
        slice->Counters(written, cached);
        text += "<" + std::to_string(position) + "> [" + std::to_string(slice->begin) + "~" +
                std::to_string(slice->end) + "] (";
        text += slice->end == -1 ? std::string("*") : std::to_string(slice->end - slice->begin);
        text += "), Disk: " + std::to_string(written) + ", Buffer: " + std::to_string(cached) + "\r\n";
    }
    // The text is data, not a format: it goes through "%s".
    FormatLog(options_->verboseOutput, "%s", text.c_str());
}

void SliceManager::Reset()
{
    tmpFile_.reset();
    ReplacePlan({});
}

void SliceManager::SpreadSpeedCap(int maxDownloadSpeed)
{
    std::lock_guard<std::mutex> lock(planMutex_);
    if (slices_.empty()) {
        return;
    }
    long long count = static_cast<long long>(slices_.size());
    // Every slice gets the quotient plus the remainder, so the sum may pass the limit slightly.
    long long cap = maxDownloadSpeed / count + maxDownloadSpeed % count;
    for (const std::shared_ptr<Slice>& slice : slices_) {
        slice->speedCap = cap < 0 ? 0.0 : static_cast<double>(cap);
    }
}

std::vector<std::shared_ptr<Slice>> SliceManager::SlicesSnapshot()
{
    std::lock_guard<std::mutex> lock(planMutex_);
    return slices_;
}

void SliceManager::ReplacePlan(std::vector<std::shared_ptr<Slice>> slices)
{
    {
        std::lock_guard<std::mutex> lock(planMutex_);
        slices_.swap(slices);
    }
    // The old slices are destroyed here, outside the lock.
}

void SliceManager::CloseTmpFile()
{
    if (tmpFile_) {
        tmpFile_->Close();
    }
}

} // namespace DOWNLOADER
