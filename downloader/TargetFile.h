#pragma once
#include <cstdio>
#include <mutex>
#include <string>

#include "HashUtil.h"

namespace DOWNLOADER {

// The temporary file of a download: a stream written at offsets by several
// slices. Every operation holds the recursive lock, which callers may also
// hold across several operations (hashing, closing and renaming).
class TargetFile {
public:
    // A closed file object for a UTF-8 path.
    explicit TargetFile(const std::string& path);
    // Closes the stream.
    virtual ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Creates the file fresh at exactly size bytes (empty for 0 or less) and
    // keeps it open at 0; false when it fails or a stream is already open.
    bool Create(long long size);
    // Opens the existing file for reading and writing at 0; never creates it.
    bool Open();
    // Flushes and closes the stream, if open.
    void Close();
    // Writes length bytes at offset; returns the bytes written (0 when closed
    // or given nothing). Each write is flushed at once.
    long long WriteAt(long long offset, const void* data, long long length);
    // Current length of the file; -1 when it cannot be measured.
    long long Size();
    // Hashes the whole file: the open stream when there is one, else the file
    // by path. Later writes find their offset again.
    Result Hash(StreamHashFunction streamHash, FileHashFunction fileHash, DownloadOptions* options,
                std::string& result);

    const std::string& Path() const { return m_path; }
    bool IsOpen();
    std::recursive_mutex& Mutex() { return m_mutex; }

private:
    long long m_position = 0;
    std::string m_path;
    FILE* m_stream = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace DOWNLOADER
