#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "DownloaderTypes.h"
#include "http/CSpeedLimiter.h"

namespace DOWNLOADER {

class SliceManager;

// One byte range of a download with its own transfer handle and memory cache.
// The cache and the written and cached counters are guarded by the slice's
// mutex; the speeds are atomic. A cache of kWriteBehindCache bytes or more is
// two halves: while the manager's writer thread writes the full one, the
// transfer fills the other.
class Slice {
public:
    enum State { Idle = 0, HandedOut = 1, Started = 2, StartFailed = 3 };

    // A slice of [begin, end] (end -1: up to the end of the file) of which
    // written bytes are already in the temporary file.
    Slice(int index, long long begin, long long end, long long written, const std::shared_ptr<SliceManager>& owner);
    // Frees the transfer handle (which leaves any multi handle) and the cache.
    virtual ~Slice();
    Slice(const Slice&) = delete;
    Slice& operator=(const Slice&) = delete;

    // The smallest cache that is written behind the transfer.
    static const long long kWriteBehindCache = 512 * 1024;

    // Gives the slice a cache of that many bytes; without memory it works uncached.
    // Waits for a write of the old cache that is under way.
    void AllocateCache(long long capacity);
    // Takes received bytes into the cache, writing the cache out first when they
    // do not fit; false when bytes were lost.
    bool WriteBuffer(const void* data, int length);
    // Writes the cache to the temporary file, after the write under way; false when
    // not all of it got there.
    bool FlushToDisk();
    // Whether every byte of the range was received (written, being written or cached).
    bool IsCompleted();
    // Frees the cache, after the write under way; its unwritten bytes are dropped.
    void ReleaseCache();

    // Gives the slice a new transfer handle for the rest of its range and a
    // cache, and adds it to multi; the speed cap (bytes per second, 0 or less
    // none) is kept by our own pacing. On failure the slice is marked
    // StartFailed and the code says which step failed. Run's thread only.
    Result Start(CURLM* multi, long long cacheSize, int speedCap, const std::string& caPath);
    // libcurl's write callback: takes the block into the cache and paces the
    // transfer; refuses only an answer that is not the requested data.
    static size_t OnWrite(char* data, size_t size, size_t count, void* slice);
    // libcurl's transfer-info callback: keeps the announced total; never aborts.
    static int OnXferInfo(void* slice, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);
    // libcurl's debug callback: passes informational text to the verbose output.
    static int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* slice);
    // Lets a transfer that the pacing held back go on once its time has come;
    // returns the milliseconds until it is due (0 when not held). Run's thread.
    long ResumeIfDue();

    // Written and not yet written (cached or being written) bytes, read together
    // under the mutex.
    void Counters(long long& written, long long& cached);
    // Bytes already in the temporary file.
    long long Written() const { return m_written; }
    // Bytes waiting in the cache.
    long long Cached() const { return m_cached; }
    // The size in bytes of the cache (of one half of a written-behind one); 0 when
    // there is none.
    long long CacheCapacity();

    const int index;
    const long long begin;
    const long long end;
    int state = Idle;
    std::atomic<long long> announcedTotal{0};
    std::atomic<double> measuredSpeed{0.0};
    std::atomic<double> speedCap{0.0};
    CURL* easyHandle = nullptr;

private:
    // Last byte of the range: end, or the file's last byte for an open end;
    // -1 while the file's size is unknown.
    long long LastByte(const std::shared_ptr<SliceManager>& owner) const;
    // Writes directly at begin + written; returns the bytes written.
    long long WriteThrough(const std::shared_ptr<SliceManager>& owner, const void* data, long long length);

    // Whether the answer carries the bytes the request asked for.
    bool AnswerFits();
    // Waits, with the mutex held by lock, until no write of this slice is under way.
    void WaitForWrite(std::unique_lock<std::mutex>& lock);
    // Hands the full cache to the writer thread and goes on with the other half;
    // false when an earlier write failed (the cached bytes are then dropped).
    bool WriteBehindCache(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SliceManager>& owner);
    // The writer's report: written of length bytes reached the file.
    void OnWrittenBehind(long long length, long long written);

    bool m_ranged = false;        // the request asked for a part of the file
    bool m_answerChecked = false; // the answer's status was looked at
    bool m_held = false;          // paused by the pacing until m_heldUntil
    double m_heldUntil = 0;
    CSpeedLimiter m_pacer;
    std::atomic<long long> m_written;
    std::atomic<long long> m_cached{0};
    long long m_cacheCapacity = 0;
    std::unique_ptr<char[]> m_cache;
    std::unique_ptr<char[]> m_spare;     // the half being written behind, or the free one
    bool m_behind = false;               // the cache is written behind the transfer
    std::atomic<long long> m_writing{0}; // bytes of m_spare being written
    bool m_writeFailed = false;          // a write behind fell short: later bytes have no place
    std::weak_ptr<SliceManager> m_owner;
    std::mutex m_mutex;
    std::condition_variable m_writeDone;
};

} // namespace DOWNLOADER
