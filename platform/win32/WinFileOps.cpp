/*
 * Implements the path-based Win32 file calls: delete, move, copy, folder creation and removal,
 * attributes, and the current and full path. Each call converts the Windows path with
 * Win32PathToLinux, uses stat or lstat to enforce Windows rules the kernel does not (read-only
 * files, open handles without FILE_SHARE_DELETE, folder-versus-file errors), and only then makes
 * the Linux system call. Failures are reported through the thread's last error, using specific
 * codes where Windows would report one and Win32FailFromErrno otherwise.
 */
#include "WinCodePage.h"
#include "WinError.h"
#include "WinFile.h"
#include "WinFileObject.h"
#include "WinPath.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Rejects a null path before conversion; when the conversion itself fails, Win32PathToLinux
// decides the error.
bool ToLinux(LPCWSTR path, std::string& lp)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return Win32PathToLinux(path, lp);
}

// Copies in 64 KiB blocks, resuming partial writes and retrying EINTR. The destination is created
// or truncated, and chmod runs at the end because open's mode is ignored for an existing file and
// reduced by the umask.
bool CopyContents(const std::string& from, const std::string& to, mode_t mode)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Win32FailFromErrno();
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 0777);
    if (out < 0) {
        close(in);
        return Win32FailFromErrno();
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (;;) {
        ssize_t r = read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            ok = r == 0;
            break;
        }
        for (ssize_t done = 0; done < r;) {
            ssize_t w = write(out, buf.data() + done, r - done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    // The error is taken from errno before the closes below can change it.
    if (!ok) Win32FailFromErrno();
    close(in);
    if (close(out) != 0) ok = false;
    chmod(to.c_str(), mode & 0777);
    return ok;
}

} // namespace

BOOL DeleteFileW(LPCWSTR path)
{
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    struct stat st;
    // lstat, so deleting a link removes the link itself. Link modes carry no read-only meaning, so
    // the read-only check skips links.
    if (!Win32StatPath(lp, st, false)) return FALSE;
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && Win32IsReadOnlyMode(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (Win32ShareBlocksDelete(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(lp.c_str()) != 0) return Win32FailFromErrno();
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    // When conversion fails, the buffer holds only a terminator, and DeleteFileW receives an empty
    // path.
    std::vector<wchar_t> buf(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, path, -1, buf.data(), n);
    return DeleteFileW(buf.data());
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    std::string src, dst;
    if (!ToLinux(from, src) || !ToLinux(to, dst)) return FALSE;
    struct stat s, d;
    if (!Win32StatPath(src, s, false)) return FALSE;
    // The source is checked against open handles even when the destination is free, because
    // renaming it counts as a delete.
    if (Win32ShareBlocksDelete(s.st_dev, s.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // An existing destination needs MOVEFILE_REPLACE_EXISTING, must not be a folder or read-only,
    // and must not be held open without FILE_SHARE_DELETE. rename then replaces it in one step.
    if (lstat(dst.c_str(), &d) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(d.st_mode) || Win32IsReadOnlyMode(d.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (Win32ShareBlocksDelete(d.st_dev, d.st_ino)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (rename(src.c_str(), dst.c_str()) == 0) {
        if (flags & MOVEFILE_WRITE_THROUGH) {
            // Syncs the destination's folder so the new name reaches the disk. With no slash in
            // dst, npos + 1 wraps to 0, the path is empty, the open fails and the sync is skipped.
            int dir = open(dst.substr(0, dst.find_last_of('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                fsync(dir);
                close(dir);
            }
        }
        return TRUE;
    }
    // Across file systems, only regular files are moved, by copying them with their mode and then
    // unlinking the source.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(s.st_mode)) {
        if (!CopyContents(src, dst, s.st_mode)) return FALSE;
        unlink(src.c_str());
        return TRUE;
    }
    if (errno == ENOENT) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return Win32FailFromErrno();
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    // Allows copying across file systems but never replaces an existing destination.
    return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    std::string src, dst;
    if (!ToLinux(from, src) || !ToLinux(to, dst)) return FALSE;
    struct stat s, d;
    // Unlike delete and move, both paths are followed through links here.
    if (!Win32StatPath(src, s)) return FALSE;
    if (S_ISDIR(s.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (stat(dst.c_str(), &d) == 0) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(d.st_mode) || Win32IsReadOnlyMode(d.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return CopyContents(src, dst, s.st_mode) ? TRUE : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES)
{
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    while (lp.size() > 1 && lp.back() == '/') lp.pop_back();
    if (mkdir(lp.c_str(), 0777) == 0) return TRUE;
    if (errno == EEXIST)
        SetLastError(ERROR_ALREADY_EXISTS);
    else if (errno == ENOENT || errno == ENOTDIR)
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        Win32FailFromErrno();
    return FALSE;
}

BOOL RemoveDirectoryW(LPCWSTR path)
{
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    struct stat st;
    // lstat, so a link to a folder is reported as ERROR_DIRECTORY rather than removed through.
    if (!Win32StatPath(lp, st, false)) return FALSE;
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (rmdir(lp.c_str()) == 0) return TRUE;
    if (errno == ENOTEMPTY || errno == EEXIST)
        SetLastError(ERROR_DIR_NOT_EMPTY);
    else
        Win32FailFromErrno();
    return FALSE;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    std::string lp;
    if (!ToLinux(path, lp)) return INVALID_FILE_ATTRIBUTES;
    struct stat st, lst;
    if (!Win32StatPath(lp, st)) return INVALID_FILE_ATTRIBUTES;
    // The attributes describe the target, and the reparse flag is added when the path itself is a
    // link.
    bool link = lstat(lp.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode); // a link reports its target's kind
    return Win32AttributesFromStat(st, link);
}

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (level != GetFileExInfoStandard || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    struct stat st, lst;
    if (!Win32StatPath(lp, st)) return FALSE;
    bool link = lstat(lp.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode); // a link reports its target's kind
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
    data->dwFileAttributes = Win32AttributesFromStat(st, link);
    data->ftCreationTime = Win32FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    data->ftLastAccessTime = Win32FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    data->ftLastWriteTime = data->ftCreationTime;
    // Folders always report a size of 0, whatever st_size says.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

// Only FILE_ATTRIBUTE_READONLY has an effect. Setting it clears every write bit; clearing it adds
// only the owner's write bit, and only when no write bit was set. Folders succeed unchanged.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes)
{
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    struct stat st;
    if (!Win32StatPath(lp, st)) return FALSE;
    if (S_ISDIR(st.st_mode)) return TRUE; // the read-only bit means nothing on a folder
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else if (Win32IsReadOnlyMode(mode))
        mode |= S_IWUSR;
    if (chmod(lp.c_str(), mode) != 0) return Win32FailFromErrno();
    return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd))) {
        Win32FailFromErrno();
        return 0;
    }
    std::wstring w = Win32PathFromLinux(cwd);
    // When the buffer is null or too small, returns the size needed including the terminator;
    // otherwise returns the length without it. Example: "C:\x" has length 4, so size 4 returns 5
    // and size 5 returns 4.
    if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
    std::wmemcpy(buffer, w.c_str(), w.size() + 1);
    return static_cast<DWORD>(w.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path)
{
    std::string lp;
    if (!ToLinux(path, lp)) return FALSE;
    if (chdir(lp.c_str()) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring full = path;
    // Only a drive letter, a colon and a separator count as absolute; any other path is appended
    // to the current directory.
    bool absolute = full.size() >= 3 && full[1] == L':' && (full[2] == L'\\' || full[2] == L'/');
    if (!absolute) {
        wchar_t cwd[4096];
        DWORD n = GetCurrentDirectoryW(4096, cwd);
        // A result of 4096 or more means the directory did not fit in cwd.
        if (n == 0 || n >= 4096) return 0;
        std::wstring base(cwd);
        if (!base.empty() && base.back() != L'\\') base += L'\\';
        full = base + full;
    }
    for (auto& c : full)
        if (c == L'/') c = L'\\';
    // Resolve "." and ".." textually, as Windows does.
    std::vector<std::wstring> parts;
    // The first three characters are kept as the root. ".." never climbs above it, so "C:\..\x"
    // becomes "C:\x".
    std::wstring root = full.substr(0, 3);
    size_t pos = 3;
    while (pos <= full.size()) {
        size_t next = full.find(L'\\', pos);
        if (next == std::wstring::npos) next = full.size();
        std::wstring part = full.substr(pos, next - pos);
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != L".")
            parts.push_back(part);
        pos = next + 1;
    }
    std::wstring out = root;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? L"\\" : L"") + parts[i];
    // Keeps a trailing separator only after a named part. Example: "C:\a\b\..\c\.\" becomes
    // "C:\a\c\", while "C:\" stays "C:\".
    if (full.back() == L'\\' && !parts.empty()) out += L'\\';
    if (!buffer || size <= out.size()) return static_cast<DWORD>(out.size() + 1);
    std::wmemcpy(buffer, out.c_str(), out.size() + 1);
    // filePart points into the caller's buffer just after the last backslash, and is null when the
    // result ends in a backslash.
    if (filePart) {
        size_t slash = out.find_last_of(L'\\');
        *filePart = (slash == std::wstring::npos || slash + 1 >= out.size()) ? nullptr : buffer + slash + 1;
    }
    return static_cast<DWORD>(out.size());
}
