/*
 * Wraps the Win32 file calls of the settings store: reading a whole file, replacing a file through
 * a temporary one and a rename, and two small existence checks. The mutex returned by
 * ConfigFileLock serialises these calls for callers that take it. CanOpenForReading and
 * CreateEmptyFileIfMissing lock it themselves, so callers must not hold it around them.
 * HandleCloser closes each handle when its scope ends, and the replacement relies on this because
 * the temporary file must be closed before it is renamed.
 */
#include "ConfigFileIo.h"

#include <Win32.h>
#include <algorithm>
#include "StringUtil.h"

namespace {

// Closes the handle on every path out of its scope and skips INVALID_HANDLE_VALUE, which is what
// CreateFileW returns on failure.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

bool WriteAll(HANDLE file, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // Writing at most 1 MiB per call keeps the byte count within a DWORD even for a string
        // longer than 4 GiB.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        // A call that writes zero bytes counts as a failure, so the loop cannot spin forever.
        if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Earlier saves named their temporary file after the process ("<name>.<pid>.tmp"); those
// that a kill left behind go once the file is saved again.
void RemoveStaleTempFiles(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring entry = found.cFileName;
        // The length test needs at least one byte between name plus '.' and ".tmp". It also skips
        // the fixed default.conf.tmp (16 bytes, not more than 17), which the pattern may match.
        if (entry.size() <= name.size() + 5 || entry.compare(0, name.size() + 1, name + L".") != 0) continue;
        // For default.conf.1234.tmp (21 bytes) this takes 4 bytes from offset 13, giving 1234.
        // Only an all-digit, non-empty middle leads to a delete.
        const std::wstring middle = entry.substr(name.size() + 1, entry.size() - name.size() - 5);
        if (entry.compare(entry.size() - 4, 4, L".tmp") != 0 || middle.empty() ||
            middle.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        DeleteFileW((folder + entry).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

std::mutex& ConfigFileLock()
{
    // A function-local static is built on first use, and thread-safely since C++11, so every
    // caller gets the same mutex whatever the order of static initialisation.
    static std::mutex lock;
    return lock;
}

bool ReadConfigFileText(const std::wstring& path, std::string& text)
{
    // Delete sharing lets another store replace the file while we read it.
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    // The text is cleared only after the file opens. A failed read later on leaves in it whatever
    // was read so far.
    text.clear();
    char buffer[16384];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.handle, buffer, sizeof(buffer), &read, nullptr)) return false;
        // A successful read of zero bytes means the end of the file.
        if (read == 0) break;
        text.append(buffer, read);
    }
    return true;
}

bool ReplaceConfigFile(const std::wstring& path, const std::string& text)
{
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing file gives INVALID_FILE_ATTRIBUTES and goes on; the rename below then creates it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // One fixed name beside the target: a save cut off between create and rename leaves
    // that one file, which the next save writes over, never one more per run.
    const std::wstring temp = path + L".tmp";
    bool written;
    {
        // CREATE_ALWAYS truncates a temporary file left behind by an earlier save that was cut
        // off. Sharing 0 keeps other handles out of the file while it is written.
        HandleCloser file{
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) return false;
        // Flushing before the rename puts the new content on disk before the name points at it.
        written = WriteAll(file.handle, text) && FlushFileBuffers(file.handle);
    }
    // The handle was closed when the scope above ended. MOVEFILE_WRITE_THROUGH returns only once
    // the move itself has reached the disk.
    if (written && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RemoveStaleTempFiles(path);
        return true;
    }
    // The caller reports the write's own error, not the clean-up's.
    const DWORD error = GetLastError();
    // DeleteFileW can overwrite the last error, so it is saved before the call and restored after
    // it.
    DeleteFileW(temp.c_str());
    SetLastError(error);
    return false;
}

bool CanOpenForReading(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    return file.handle != INVALID_HANDLE_VALUE;
}

void CreateEmptyFileIfMissing(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    // OPEN_ALWAYS keeps an existing file as it is and FILE_APPEND_DATA cannot truncate it; the
    // handle is closed as soon as the statement's scope ends.
    HandleCloser file{CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
}
