#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace DOWNLOADER {

class SliceManager;

// One byte range of a download with its own transfer handle and memory cache.
// The cache and the written and cached counters are guarded by the slice's
// mutex; the speeds are atomic.
class Slice {
public:
    enum State { Idle = 0, HandedOut = 1, Started = 2, StartFailed = 3 };

    // A slice of [begin, end] (end -1: up to the end of the file) of which
    // written bytes are already in the temporary file.
    Slice(int index, long long begin, long long end, long long written,
          const std::shared_ptr<SliceManager>& owner);
    // Frees the transfer handle (which leaves any multi handle) and the cache.
    virtual ~Slice();
    Slice(const Slice&) = delete;
    Slice& operator=(const Slice&) = delete;

    // Gives the slice a cache of that many bytes; without memory it works uncached.
    void AllocateCache(long long capacity);
    // Takes received bytes into the cache, writing the cache out first when they
    // do not fit; false when bytes were lost.
    bool WriteBuffer(const void* data, int length);
    // Writes the cache to the temporary file; false when not all of it got there.
    bool FlushToDisk();
    // Whether every byte of the range was received (written or cached).
    bool IsCompleted();
    // Frees the cache; its unwritten bytes are dropped.
    void ReleaseCache();

    // Written and cached bytes, read together under the mutex.
    void Counters(long long& written, long long& cached);
    // Bytes already in the temporary file.
    long long Written() const { return written_; }
    // Bytes waiting in the cache.
    long long Cached() const { return cached_; }
    // The cache's size in bytes; 0 when there is none.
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
    long long WriteThrough(const std::shared_ptr<SliceManager>& owner, const void* data,
                           long long length);

    std::atomic<long long> written_;
    std::atomic<long long> cached_{0};
    long long cacheCapacity_ = 0;
    std::unique_ptr<char[]> cache_;
    std::weak_ptr<SliceManager> owner_;
    std::mutex mutex_;
};

}  // namespace DOWNLOADER
