#include "TargetFile.h"

#include "DownloadFileUtil.h"
#include "WinCrt.h"

namespace DOWNLOADER {

namespace {
// A position no write starts at, so the next write seeks first.
const long long kUnknownPosition = -1;
} // namespace

TargetFile::TargetFile(const std::string& path) : path_(path) {}

TargetFile::~TargetFile()
{
    Close();
}

bool TargetFile::Create(long long size)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ != nullptr) {
        return false;
    }
    if (size > 0) {
        CreateFixedSizeFile(path_, size, &stream_);
    } else {
        stream_ = CreateEmptyFile(path_);
    }
    if (stream_ == nullptr) {
        return false;
    }
    position_ = 0;
    SeekStream(stream_, 0);
    return true;
}

bool TargetFile::Open()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ != nullptr) {
        return false;
    }
    stream_ = OpenFileUtf8(path_, "rb+");
    if (stream_ == nullptr) {
        return false;
    }
    position_ = 0;
    SeekStream(stream_, 0);
    return true;
}

void TargetFile::Close()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ != nullptr) {
        fflush(stream_);
        fclose(stream_);
        stream_ = nullptr;
    }
}

bool TargetFile::IsOpen()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return stream_ != nullptr;
}

long long TargetFile::WriteAt(long long offset, const void* data, long long length)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ == nullptr || data == nullptr || length <= 0 || offset < 0) {
        return 0;
    }
    if (offset != position_) {
        if (SeekStream(stream_, offset) != 0) {
            position_ = kUnknownPosition;
            return 0;
        }
        position_ = offset;
    }
    long long written = static_cast<long long>(fwrite(data, 1, static_cast<size_t>(length), stream_));
    fflush(stream_);
    position_ += written;
    if (written != length) {
        // After a failed write the stream's own position is not known.
        position_ = kUnknownPosition;
    }
    return written;
}

long long TargetFile::Size()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ != nullptr) {
        if (_fseeki64(stream_, 0, SEEK_END) != 0) {
            return -1;
        }
        long long size = _ftelli64(stream_);
        if (position_ == kUnknownPosition || SeekStream(stream_, position_) != 0) {
            position_ = kUnknownPosition;
        }
        return size;
    }
    FILE* stream = OpenFileUtf8(path_, "rb");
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
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stream_ == nullptr) {
        return fileHash(path_, options, result);
    }
    Result code = streamHash(stream_, options, result);
    position_ = kUnknownPosition;
    return code;
}

} // namespace DOWNLOADER
