/*
 * Buffers one byte range of a download on its way into the shared temporary file. Received blocks
 * are clipped to the room left in the range and then go into the cache. A full cache is written
 * straight to the file, or, when split into two halves, handed to the manager's writer while the
 * other half fills. m_written, m_writing and m_cached together count every byte received, so
 * completeness and progress include bytes still in memory. Each method that touches the cache
 * first waits until no write of this slice is under way, which keeps writes at begin + m_written
 * in order.
 */
#include "Slice.h"

#include <cerrno>
#include <cstring>

#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "SliceManager.h"
#include "TargetFile.h"
#include "WriteBehind.h"

namespace DOWNLOADER {

// written counts bytes already in the file from an earlier attempt, so new data goes on at begin +
// written.
Slice::Slice(int index, long long begin, long long end, long long written, const std::shared_ptr<SliceManager>& owner)
    : index(index), begin(begin), end(end), m_written(written), m_owner(owner)
{
}

Slice::~Slice()
{
    {
        // The writer thread reports to this slice: it must be done first.
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait also covers a write handed off just before the slice is dropped.
        WaitForWrite(lock);
    }
    if (easyHandle != nullptr) {
        curl_easy_cleanup(easyHandle);
        easyHandle = nullptr;
    }
}

void Slice::WaitForWrite(std::unique_lock<std::mutex>& lock)
{
    m_writeDone.wait(lock, [this] { return m_writing == 0; });
}

void Slice::AllocateCache(long long capacity)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForWrite(lock);
    m_cache.reset();
    m_spare.reset();
    m_behind = false;
    m_writeFailed = false;
    m_cacheCapacity = 0;
    m_cached = 0;
    // A capacity of 0 or less leaves the slice uncached: WriteBuffer then writes each block
    // straight to the file.
    if (capacity <= 0) {
        return;
    }
    std::shared_ptr<SliceManager> owner = m_owner.lock();
    // The launcher's allocator throws its own type, so catch everything: the
    // slice then works without a cache.
    try {
        // Splitting needs the owner because the writer thread belongs to it. For example, a
        // capacity of 1048576 gives two halves of 524288 bytes, while 300000 gives one buffer of
        // 300000.
        if (capacity >= kWriteBehindCache && owner) {
            long long half = capacity / 2;
            m_cache.reset(new char[static_cast<size_t>(half)]);
            m_spare.reset(new char[static_cast<size_t>(half)]);
            m_cacheCapacity = half;
            m_behind = true;
        } else {
            m_cache.reset(new char[static_cast<size_t>(capacity)]);
            m_cacheCapacity = capacity;
        }
    } catch (...) {
        m_cache.reset();
        m_spare.reset();
        m_behind = false;
        m_cacheCapacity = 0;
    }
}

bool Slice::WriteBehindCache(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SliceManager>& owner)
{
    WaitForWrite(lock);
    long long pending = m_cached;
    m_cached = 0;
    if (m_writeFailed) {
        // After a failed write the pending bytes are dropped; the call still succeeds only if
        // nothing was pending.
        return pending == 0;
    }
    if (pending <= 0) {
        return true;
    }
    // The full half becomes m_spare for the writer, and the transfer refills the former spare.
    std::swap(m_cache, m_spare);
    m_writing = pending;
    // WaitForWrite above made m_writing 0, so m_written already includes every earlier write and
    // the offset follows them directly.
    long long offset = begin + m_written;
    const char* data = m_spare.get();
    std::shared_ptr<TargetFile> file = owner->TmpFile();
    // A writer without a thread writes at once and reports under this mutex.
    lock.unlock();
    owner->Writer().Submit(file, offset, data, pending,
                           [this, pending](long long written) { OnWrittenBehind(pending, written); });
    lock.lock();
    return true;
}

void Slice::OnWrittenBehind(long long length, long long written)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written += written;
    // A short write sets m_writeFailed. Later blocks would land after a gap, so WriteBuffer and
    // FlushToDisk then report failure.
    if (written != length) {
        m_writeFailed = true;
        std::shared_ptr<SliceManager> owner = m_owner.lock();
        FormatLog(owner ? owner->Options()->errorOutput : OutputFunctor(),
                  "[downloader] Slice[%d] write to disk failed: %lld/%lld at %lld of %s, error %d", index, written,
                  length, begin + m_written.load(), owner && owner->TmpFile() ? owner->TmpFile()->Path().c_str() : "",
                  errno);
    }
    m_writing = 0;
    // Notified under the mutex: a slice waiting to be destroyed goes on only after this.
    m_writeDone.notify_all();
}

long long Slice::LastByte(const std::shared_ptr<SliceManager>& owner) const
{
    if (end != -1) {
        return end;
    }
    if (!owner || owner->FileSize() < 0) {
        return -1;
    }
    return owner->FileSize() - 1;
}

long long Slice::WriteThrough(const std::shared_ptr<SliceManager>& owner, const void* data, long long length)
{
    std::shared_ptr<TargetFile> file = owner->TmpFile();
    long long done = file ? file->WriteAt(begin + m_written, data, length) : 0;
    m_written += done;
    return done;
}

bool Slice::WriteBuffer(const void* data, int length)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (data == nullptr || length <= 0) {
        return true;
    }
    std::shared_ptr<SliceManager> owner = m_owner.lock();
    if (!owner || !owner->TmpFile()) {
        return false;
    }
    // Bytes beyond the range would land in the next slice's part of the file:
    // keep only what the range still has room for.
    long long accepted = length;
    long long last = LastByte(owner);
    if (last >= 0) {
        // For example, with begin 1000, last 1999, written 600, writing 200 and cached 100, room
        // is 100. A block of 300 then keeps 100 bytes, and the call returns false.
        long long room = last - begin + 1 - m_written - m_writing - m_cached;
        if (room < accepted) {
            accepted = room > 0 ? room : 0;
        }
    }
    bool kept = accepted == length;
    if (accepted == 0) {
        return kept;
    }
    if (m_cacheCapacity <= 0) {
        return WriteThrough(owner, data, accepted) == accepted && kept;
    }
    if (m_writeFailed) {
        return false;
    }
    if (accepted <= m_cacheCapacity - m_cached) {
        std::memcpy(m_cache.get() + m_cached, data, static_cast<size_t>(accepted));
        m_cached += accepted;
        return kept;
    }
    if (m_behind) {
        if (!WriteBehindCache(lock, owner)) {
            return false;
        }
        // A block bigger than one half cannot be cached. The call waits for the half just handed
        // off, then writes the block directly after it.
        if (accepted > m_cacheCapacity) {
            WaitForWrite(lock);
            if (m_writeFailed || WriteThrough(owner, data, accepted) < accepted) {
                return false;
            }
            return kept;
        }
        std::memcpy(m_cache.get(), data, static_cast<size_t>(accepted));
        m_cached = accepted;
        return kept;
    }
    // With a single buffer, the cache is written synchronously before the new block is handled.
    long long pending = m_cached;
    m_cached = 0;
    if (WriteThrough(owner, m_cache.get(), pending) < pending) {
        return false;
    }
    if (accepted > m_cacheCapacity) {
        long long done = WriteThrough(owner, data, accepted);
        if (done < accepted) {
            FormatLog(owner->Options()->verboseOutput,
                      "[downloader] Warning: only write a part of buffer to file: %lld/%lld.", done, accepted);
            return false;
        }
        return kept;
    }
    std::memcpy(m_cache.get(), data, static_cast<size_t>(accepted));
    m_cached = accepted;
    return kept;
}

bool Slice::FlushToDisk()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForWrite(lock);
    // An uncached slice has nothing to write, so it only reports an earlier failure of a write
    // behind.
    if (m_cacheCapacity <= 0) {
        return !m_writeFailed;
    }
    long long pending = m_cached;
    m_cached = 0;
    if (m_writeFailed) {
        return false;
    }
    if (pending <= 0) {
        return true;
    }
    std::shared_ptr<SliceManager> owner = m_owner.lock();
    if (!owner) {
        return false;
    }
    long long done = WriteThrough(owner, m_cache.get(), pending);
    if (done != pending) {
        FormatLog(owner->Options()->errorOutput, "[downloader] Slice[%d] flush to disk failed: %lld/%lld", index, done,
                  pending);
        return false;
    }
    return true;
}

bool Slice::IsCompleted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    long long last = LastByte(m_owner.lock());
    if (last < 0) {
        return false;
    }
    // Bytes being written or cached count as received, so a range is complete before all of it is
    // on disk.
    return m_written + m_writing + m_cached == last - begin + 1;
}

void Slice::ReleaseCache()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForWrite(lock);
    m_cache.reset();
    m_spare.reset();
    m_behind = false;
    m_cacheCapacity = 0;
    m_cached = 0;
}

void Slice::Counters(long long& written, long long& cached)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    written = m_written;
    // Bytes being written behind are reported as cached, because they have not yet reached the
    // file.
    cached = m_cached + m_writing;
}

long long Slice::CacheCapacity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cacheCapacity;
}

} // namespace DOWNLOADER
