#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json_fwd.hpp>

#include "DownloaderTypes.h"

namespace DOWNLOADER {

struct DownloadOptions;
class Slice;
class TargetFile;
class WriteBehind;

// The storage side of one attempt of a download: the slice plan, the
// temporary file (target + ".tmp") and the index file (target + ".efdindex")
// from which a later attempt resumes. Always owned by a shared pointer; all
// operations run on the run's thread except DownloadedSize.
class SliceManager : public std::enable_shared_from_this<SliceManager> {
public:
    // An empty plan for the options' target; the redirect URL is the one the
    // file information reported (empty for whole-file downloads).
    SliceManager(DownloadOptions* options, const std::string& redirectUrl);
    // Drops the temporary file object and the slices.
    virtual ~SliceManager();
    SliceManager(const SliceManager&) = delete;
    SliceManager& operator=(const SliceManager&) = delete;

    // Resumes from the index file; on 0 the plan, temporary file, size and
    // content MD5 are set, on any other code nothing usable was loaded.
    Result LoadIndex(long long fileSize, const std::string& contentMd5);
    // Creates the temporary file at full length and cuts a fresh plan.
    Result CreateTmpFile(bool acceptRanges);
    // The next idle slice, handed out; null when none is idle. With
    // retireFinished and a multi handle, completed slices leave the transfer
    // and have their caches written and freed.
    std::shared_ptr<Slice> TakeNextSlice(bool retireFinished, CURLM* multi);
    // Bytes received so far: written plus cached of every slice. Any thread.
    long long DownloadedSize();
    // Writes every cache to disk and rewrites the index.
    void Flush();
    // Last flush, optional verification, rename over the target, index removal.
    Result Finish(bool verify);
    // Completeness and hash check of the temporary file.
    Result Verify(bool quiet);
    // Writes the index file; false when it could not be written.
    bool WriteIndex();
    // Path of the index file for the options' target.
    std::string IndexFilePath() const;
    // Logs the plan as one verbose message.
    void DumpSliceState();
    // Drops the temporary file object and destroys every slice.
    void Reset();
    // Shares a new speed limit (bytes per second, -1 none) among all slices of
    // the plan, finished ones included; each puts it into force at its next
    // received block. Any thread.
    void SpreadSpeedCap(int maxDownloadSpeed);

    long long FileSize() const { return m_fileSize; }
    void SetFileSize(long long fileSize) { m_fileSize = fileSize; }
    const std::string& ContentMd5() const { return m_contentMd5; }
    void SetContentMd5(const std::string& contentMd5) { m_contentMd5 = contentMd5; }
    const std::string& RedirectUrl() const { return m_redirectUrl; }
    const std::string& IndexPath() const { return m_indexPath; }
    // The plan as it stands; the run's own thread may read it in place.
    const std::vector<std::shared_ptr<Slice>>& Slices() const { return m_slices; }
    // A copy of the plan, for other threads.
    std::vector<std::shared_ptr<Slice>> SlicesSnapshot();
    const std::shared_ptr<TargetFile>& TmpFile() const { return m_tmpFile; }
    DownloadOptions* Options() const { return m_options; }
    // The thread that writes the slices' full caches, started on first need. Run's thread.
    WriteBehind& Writer();

private:
    // Rebuilds the plan from the index's slice array; throws on a format error.
    void LoadSlices(const nlohmann::json& index);
    // Whether the loaded plan tiles a file of that size and every count fits its range.
    bool PlanFitsFile(long long fileSize) const;
    void CloseTmpFile();
    void ReplacePlan(std::vector<std::shared_ptr<Slice>> slices);

    std::string m_redirectUrl;
    std::atomic<long long> m_fileSize{-1};
    std::string m_contentMd5;
    std::string m_indexPath;
    // Guards the plan's vector (not the slices) against readers on other threads.
    std::mutex m_planMutex;
    // Before the slices: they wait for their writes as they are destroyed.
    std::unique_ptr<WriteBehind> m_writer;
    std::vector<std::shared_ptr<Slice>> m_slices;
    std::shared_ptr<TargetFile> m_tmpFile;
    DownloadOptions* m_options;
};

} // namespace DOWNLOADER
