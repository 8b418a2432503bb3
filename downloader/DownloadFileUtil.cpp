/*
 * Turns the library's UTF-8 paths into wide strings for the Windows-style file calls, and builds
 * target files of a set length. CreateFixedSizeFile first has SetFileLength make the folder chain
 * and set the length through a file handle. It then reopens the file through the C runtime, writes
 * the last byte and checks the length before handing the stream back. If setting the length fails,
 * it deletes the file. CreateEmptyFile takes the same first step with size 0 and then opens the
 * file.
 */
#include "DownloadFileUtil.h"

#include <filesystem>
#include <system_error>

#include "Win32.h"
#include "WinCrt.h"

namespace DOWNLOADER {

std::wstring Utf8ToUtf16(const std::string& text)
{
    std::wstring wide;
    // The conversion's own return value is not checked; callers treat an empty result as the
    // failure signal.
    Win32FromUtf8Strict(text.c_str(), wide);
    return wide;
}

FILE* OpenFileUtf8(const std::string& path, const std::string& mode)
{
    if (path.empty() || mode.empty()) {
        return nullptr;
    }
    std::wstring widePath = Utf8ToUtf16(path);
    std::wstring wideMode = Utf8ToUtf16(mode);
    // A non-empty UTF-8 string that fails to convert comes back empty and is refused here rather
    // than passed to the open call.
    if (widePath.empty() || wideMode.empty()) {
        return nullptr;
    }
    FILE* stream = nullptr;
    if (_wfopen_s(&stream, widePath.c_str(), wideMode.c_str()) != 0) {
        return nullptr;
    }
    return stream;
}

std::string GetParentDirectory(const std::string& path)
{
    // Example: "C:\dl\a.bin" gives "C:\dl", while "\a.bin" gives "" because its only backslash is
    // at position 0.
    size_t slash = path.rfind('\\');
    if (slash == std::string::npos || slash == 0) {
        return std::string();
    }
    return path.substr(0, slash);
}

bool EnsureDirectory(const std::string& folder)
{
    if (folder.empty()) {
        return true;
    }
    std::wstring wide = Utf8ToUtf16(folder);
    std::string linuxPath;
    // The folder is created through a Linux path converted from the wide form; if either
    // conversion fails, this returns false before any directory call.
    if (wide.empty() || !Win32PathToLinux(wide, linuxPath)) {
        return false;
    }
    std::error_code error;
    // The error_code overload keeps create_directories from throwing. Success is judged by
    // is_directory, so a folder that already exists still returns true.
    std::filesystem::create_directories(linuxPath, error);
    return std::filesystem::is_directory(linuxPath, error);
}

long long GetStreamSize(FILE* stream)
{
    // A failed seek also gives 0, the same answer as an empty file.
    if (stream == nullptr || _fseeki64(stream, 0, SEEK_END) != 0) {
        return 0;
    }
    return _ftelli64(stream);
}

int SeekStream(FILE* stream, long long offset)
{
    if (stream == nullptr) {
        return -1;
    }
    return _fseeki64(stream, offset, SEEK_SET);
}

namespace {
// Opens or creates the file with the system call and cuts or extends it to
// size bytes; the folder chain is made first.
bool SetFileLength(const std::string& path, long long size)
{
    std::string parent = GetParentDirectory(path);
    if (!parent.empty() && !EnsureDirectory(parent)) {
        return false;
    }
    std::wstring wide = Utf8ToUtf16(path);
    if (wide.empty()) {
        return false;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Cut to nothing first, so that the whole length is new (zeros) and reserved on the
    // disk: a disk without the room fails here, before any transfer.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER distance;
    distance.QuadPart = size;
    // The chain stops at the first failing call; the handle is closed either way.
    bool ok = SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
              SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}
} // namespace

bool CreateFixedSizeFile(const std::string& path, long long size, FILE** stream)
{
    // Cleared first so that every false return leaves *stream null.
    if (stream != nullptr) {
        *stream = nullptr;
    }
    if (!SetFileLength(path, size)) {
        // No file of the wrong length stays behind.
        std::wstring wide = Utf8ToUtf16(path);
        if (!wide.empty()) {
            DeleteFileW(wide.c_str());
        }
        return false;
    }
    // Opened without cutting it again, so the reserved length stays.
    FILE* opened = OpenFileUtf8(path, size == 0 ? "wb+" : "rb+");
    if (opened == nullptr) {
        return false;
    }
    // For size 0 the file is closed even when a stream pointer was given, so *stream stays null.
    if (size == 0) {
        fflush(opened);
        fclose(opened);
        return true;
    }
    static const char kZero = 0;
    // The last byte sits at offset size-1, for example 1048575 for a 1048576-byte file, so writing
    // it there keeps the length exactly size.
    if (SeekStream(opened, size - 1) != 0 || fwrite(&kZero, 1, 1, opened) != 1) {
        fclose(opened);
        return false;
    }
    // The size check leaves the stream at its end, so the seek back to 0 is what hands callers a
    // stream positioned at the start.
    if (fflush(opened) != 0 || GetStreamSize(opened) != size || SeekStream(opened, 0) != 0) {
        fclose(opened);
        return false;
    }
    if (stream == nullptr) {
        fclose(opened);
    } else {
        *stream = opened;
    }
    return true;
}

FILE* CreateEmptyFile(const std::string& path)
{
    // Unlike CreateFixedSizeFile, a failure here does not delete the file.
    if (!SetFileLength(path, 0)) {
        return nullptr;
    }
    return OpenFileUtf8(path, "wb+");
}

} // namespace DOWNLOADER
