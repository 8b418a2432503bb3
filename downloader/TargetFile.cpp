/*
 * Wraps one file in a C stream guarded by a recursive mutex, so several threads can write at
 * offsets into it. Create or Open must open the stream before WriteAt does anything, and Close,
 * which the destructor also runs, flushes and releases it. m_position mirrors where the stream
 * stands, so WriteAt seeks only when an offset differs from where the last write ended. Any step
 * that leaves the stream somewhere unknown sets kUnknownPosition, which forces the next write to
 * seek. Size and Hash use the open stream, or the file by path when it is closed.
 */
#include "TargetFile.h"

#include "DownloadFileUtil.h"
#include "WinCrt.h"

namespace DOWNLOADER {

namespace {
// A position no write starts at, so the next write seeks first.
const long long kUnknownPosition = -1;
} // namespace

TargetFile::TargetFile(const std::string& path) : m_path(path) {}

TargetFile::~TargetFile()
{
    Close();
}

bool TargetFile::Create(long long size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Refusing a second open keeps the current stream and its position intact.
    if (m_stream != nullptr) {
        return false;
    }
    if (size > 0) {
        // m_stream is null on entry, so the check below catches a call that leaves it unset.
        CreateFixedSizeFile(m_path, size, &m_stream);
    } else {
        m_stream = CreateEmptyFile(m_path);
    }
    if (m_stream == nullptr) {
        return false;
    }
    m_position = 0;
    SeekStream(m_stream, 0);
    return true;
}

bool TargetFile::Open()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream != nullptr) {
        return false;
    }
    // rb+ reads and writes without truncating, and fails when the file is absent.
    m_stream = OpenFileUtf8(m_path, "rb+");
    if (m_stream == nullptr) {
        return false;
    }
    m_position = 0;
    SeekStream(m_stream, 0);
    return true;
}

void TargetFile::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream != nullptr) {
        fflush(m_stream);
        fclose(m_stream);
        m_stream = nullptr;
    }
}

bool TargetFile::IsOpen()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_stream != nullptr;
}

long long TargetFile::WriteAt(long long offset, const void* data, long long length)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream == nullptr || data == nullptr || length <= 0 || offset < 0) {
        return 0;
    }
    // Sequential writes skip the seek: after 100 bytes written at 0, m_position is 100, so a write
    // at 100 goes straight to fwrite.
    if (offset != m_position) {
        if (SeekStream(m_stream, offset) != 0) {
            // kUnknownPosition is negative and offsets are not, so the next write always seeks.
            m_position = kUnknownPosition;
            return 0;
        }
        m_position = offset;
    }
    long long written = static_cast<long long>(fwrite(data, 1, static_cast<size_t>(length), m_stream));
    // Flushing each write puts the bytes in the file before the call returns.
    fflush(m_stream);
    m_position += written;
    if (written != length) {
        // After a failed write the stream's own position is not known.
        m_position = kUnknownPosition;
    }
    return written;
}

long long TargetFile::Size()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream != nullptr) {
        // Measuring moves the stream to the end, so the position is restored below.
        if (_fseeki64(m_stream, 0, SEEK_END) != 0) {
            return -1;
        }
        long long size = _ftelli64(m_stream);
        // With no known position the stream stays at the end, and the next write seeks anyway. A
        // failed restore is marked unknown too.
        if (m_position == kUnknownPosition || SeekStream(m_stream, m_position) != 0) {
            m_position = kUnknownPosition;
        }
        return size;
    }
    // When closed, the file is opened read-only just to measure it.
    FILE* stream = OpenFileUtf8(m_path, "rb");
    if (stream == nullptr) {
        return -1;
    }
    long long size = _fseeki64(stream, 0, SEEK_END) == 0 ? _ftelli64(stream) : -1;
    fclose(stream);
    return size;
}

Result TargetFile::Hash(StreamHashFunction streamHash, FileHashFunction fileHash, DownloadOptions* options,
                        std::string& result)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream == nullptr) {
        return fileHash(m_path, options, result);
    }
    Result code = streamHash(m_stream, options, result);
    // The stream hash may leave the stream anywhere, so the next write must seek.
    m_position = kUnknownPosition;
    return code;
}

} // namespace DOWNLOADER
