/*
 * Implements the Win32 file-handle calls on Linux descriptors. CreateFileW turns a path and
 * disposition into an open descriptor wrapped in a CWin32File, records the open in a process-wide
 * share table keyed by device and inode, and returns a handle from Win32MakeHandle. Every later
 * call resolves the handle through FileOf, holding a shared_ptr for the length of the call, and
 * reports failures through the thread's last error. The CWin32File destructor removes the table
 * entry, closes the descriptor and performs delete-on-close. Helpers convert between Unix times
 * and FILETIME ticks.
 */
#include "WinFile.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinFileObject.h"
#include "WinPath.h"
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// GENERIC_ALL appears in both masks, so a handle opened with it counts as reading and writing.
const DWORD kReadRights = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
const DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;

// A multimap, because one file can be open through several handles at once. It holds raw pointers,
// and each entry is removed by the CWin32File destructor.
struct CShareTable {
    std::mutex mutex;
    std::multimap<std::pair<dev_t, ino_t>, CWin32File*> open;
};
CShareTable& Shares()
{
    // Allocated once and never destroyed, so handles that close during static destruction still
    // find a valid table and mutex.
    static CShareTable* t = new CShareTable;
    return *t;
}

bool Reads(DWORD access)
{
    return (access & kReadRights) != 0;
}
bool Writes(DWORD access)
{
    return (access & kWriteRights) != 0;
}
bool Deletes(DWORD access)
{
    return (access & (DELETE | GENERIC_ALL)) != 0;
}

// Checks one direction only: a's access against b's share mode. Example: b is open with share
// FILE_SHARE_READ and a asks for GENERIC_WRITE; Writes(a) is true and b lacks FILE_SHARE_WRITE, so
// this returns true. Win32ShareRegister calls it both ways round.
bool Conflicts(const CWin32File* a, const CWin32File* b)
{
    if (Reads(a->access) && !(b->share & FILE_SHARE_READ)) return true;
    if (Writes(a->access) && !(b->share & FILE_SHARE_WRITE)) return true;
    if (Deletes(a->access) && !(b->share & FILE_SHARE_DELETE)) return true;
    return false;
}

// Keeps the looked-up object alive through keep for as long as the caller holds it. A null result
// has already set ERROR_INVALID_HANDLE.
CWin32File* FileOf(HANDLE h, std::shared_ptr<CWin32File>& keep)
{
    keep = Win32LookupHandleAs<CWin32File>(h);
    if (!keep) SetLastError(ERROR_INVALID_HANDLE);
    return keep.get();
}

} // namespace

// Unregisters first, so no other open can be checked against an object that is being torn down.
// For a file whose registration failed, CreateFileW clears deleteOnClose before this runs, so an
// existing file is never unlinked here.
CWin32File::~CWin32File()
{
    Win32ShareUnregister(this);
    if (fd >= 0) close(fd);
    if (deleteOnClose) unlink(linuxPath.c_str());
}

// The check and the insert happen under one lock, so two opens that conflict cannot both pass. On
// a conflict nothing is inserted and the last error is ERROR_SHARING_VIOLATION.
bool Win32ShareRegister(CWin32File* file)
{
    CShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto range = t.open.equal_range({file->device, file->inode});
    for (auto it = range.first; it != range.second; ++it) {
        if (Conflicts(file, it->second) || Conflicts(it->second, file)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
    }
    t.open.emplace(std::make_pair(file->device, file->inode), file);
    return true;
}

// Removes only the entry holding this exact pointer, and at most one entry. Objects that were
// never registered, such as folder handles, find nothing, and the call does nothing.
void Win32ShareUnregister(CWin32File* file)
{
    CShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto range = t.open.equal_range({file->device, file->inode});
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == file) {
            t.open.erase(it);
            return;
        }
    }
}

// Any open handle without FILE_SHARE_DELETE blocks the delete, whatever access that handle itself
// holds.
bool Win32ShareBlocksDelete(dev_t device, ino_t inode)
{
    CShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto range = t.open.equal_range({device, inode});
    for (auto it = range.first; it != range.second; ++it)
        if (!(it->second->share & FILE_SHARE_DELETE)) return true;
    return false;
}

// Example: for "/a/b/c" where "/a/b" is missing or is not a folder, the result is
// ERROR_PATH_NOT_FOUND. A path with no slash, or whose only slash is the leading root one, always
// gives ERROR_FILE_NOT_FOUND.
DWORD Win32MissingPathError(const std::string& linuxPath)
{
    auto slash = linuxPath.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    if (stat(linuxPath.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

bool Win32StatPath(const std::string& linuxPath, struct stat& st, bool follow)
{
    // On ENOENT the missing-path check chooses between the two not-found codes; any other errno is
    // mapped directly.
    if ((follow ? stat(linuxPath.c_str(), &st) : lstat(linuxPath.c_str(), &st)) == 0) return true;
    SetLastError(errno == ENOENT ? Win32MissingPathError(linuxPath) : Win32ErrorFromErrno(errno));
    return false;
}

// Files always carry ARCHIVE, and folders never carry READONLY even when their mode lacks write
// bits. The reparse flag comes only from the caller, because a followed stat cannot tell that the
// path was a link.
DWORD Win32AttributesFromStat(const struct stat& st, bool isLink)
{
    DWORD attrs = 0;
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    else
        attrs |= FILE_ATTRIBUTE_ARCHIVE;
    if (!S_ISDIR(st.st_mode) && Win32IsReadOnlyMode(st.st_mode)) attrs |= FILE_ATTRIBUTE_READONLY;
    if (isLink) attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attrs;
}

// Shifts the epoch to 1601 and counts 100 ns ticks. Example: seconds 0 and nanoseconds 0 give
// 11644473600 × 10^7 = 116444736000000000 ticks, split into its low and high 32 bits.
FILETIME Win32FileTimeFromUnix(int64_t seconds, long nanoseconds)
{
    const int64_t kEpochDiff = 11644473600LL;
    uint64_t ticks = static_cast<uint64_t>((seconds + kEpochDiff) * 10000000LL + nanoseconds / 100);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// The inverse of Win32FileTimeFromUnix, at 100 ns resolution. Example: 123456789 ns becomes
// 1234567 ticks, which comes back as 123456700 ns.
void Win32FileTimeToUnix(const FILETIME& ft, int64_t& seconds, long& nanoseconds)
{
    const int64_t kEpochDiff = 11644473600LL;
    uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    seconds = static_cast<int64_t>(ticks / 10000000ULL) - kEpochDiff;
    nanoseconds = static_cast<long>((ticks % 10000000ULL) * 100);
}

int Win32FileDescriptor(HANDLE file)
{
    auto f = Win32LookupHandleAs<CWin32File>(file);
    // Returns -1 for an unknown handle and does not set a last error.
    return f ? f->fd : -1;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE)
{
    std::string lp;
    // Only a null path sets an error here; when the conversion fails, the error is whatever
    // Win32PathToLinux left.
    if (!path || !Win32PathToLinux(path, lp)) {
        if (!path) SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Only CREATE_NEW (1) through TRUNCATE_EXISTING (5) are accepted.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Windows opens a link itself under FILE_FLAG_OPEN_REPARSE_POINT; Linux cannot read a
    // link's own bytes, so the flag refuses a link instead of following it.
    const bool noFollow = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    struct stat st;
    // When links are followed, stat never reports a link, so the link refusal below applies only
    // under FILE_FLAG_OPEN_REPARSE_POINT.
    bool existed = (noFollow ? lstat(lp.c_str(), &st) : stat(lp.c_str(), &st)) == 0;
    if (existed && S_ISLNK(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const int noFollowFlag = noFollow ? O_NOFOLLOW : 0;
    // Folder handles are not put in the share table and are never deleted on close, so they never
    // take part in share conflicts.
    if (existed && S_ISDIR(st.st_mode)) {
        // Folders open only with backup semantics, and only as they are.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        int fd = open(lp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollowFlag);
        if (fd < 0) {
            Win32FailFromErrno();
            return INVALID_HANDLE_VALUE;
        }
        auto dir = std::make_shared<CWin32File>();
        dir->fd = fd;
        dir->linuxPath = lp;
        dir->access = access;
        dir->share = share;
        dir->device = st.st_dev;
        dir->inode = st.st_ino;
        SetLastError(ERROR_SUCCESS);
        return Win32MakeHandle(dir);
    }
    if (existed && disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // OPEN_ALWAYS and CREATE_ALWAYS go on to create the file. For the two disposition checks
    // above, existence is judged from the earlier stat.
    if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        SetLastError(Win32MissingPathError(lp));
        return INVALID_HANDLE_VALUE;
    }
    // Truncating dispositions count as writing even without write access. The layer enforces
    // read-only itself here, so the open is refused even when the process runs as root.
    bool wantWrite = Writes(access) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (existed && wantWrite && Win32IsReadOnlyMode(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // This comes after the read-only check, so TRUNCATE_EXISTING on a read-only file without write
    // access reports ERROR_ACCESS_DENIED rather than ERROR_INVALID_PARAMETER.
    if (disposition == TRUNCATE_EXISTING && !Writes(access)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // There is no O_TRUNC. Truncation waits until the share check has passed, so an open that is
    // refused leaves the existing contents alone.
    int oflags = O_CLOEXEC | noFollowFlag;
    if (Reads(access) && Writes(access))
        oflags |= O_RDWR;
    else if (Writes(access))
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    // O_EXCL makes creation fail if a file appeared after the stat. The EEXIST branch below
    // reports that case as ERROR_SHARING_VIOLATION.
    if (!existed) oflags |= O_CREAT | O_EXCL;
    // A read-only attribute on a new file clears every write bit, which Win32IsReadOnlyMode treats
    // as read-only. Both modes are then reduced by the process umask.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = open(lp.c_str(), oflags, mode);
    if (fd < 0) {
        if (errno == ENOENT)
            SetLastError(Win32MissingPathError(lp));
        else if (errno == EEXIST)
            SetLastError(ERROR_SHARING_VIOLATION);
        else if (errno == ELOOP && noFollow)
            SetLastError(ERROR_ACCESS_DENIED); // a link put there since the check
        else
            Win32FailFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat now;
    // Device and inode come from the open descriptor rather than the earlier stat, so the share
    // table always keys on the file that was actually opened.
    fstat(fd, &now);
    auto file = std::make_shared<CWin32File>();
    file->fd = fd;
    file->linuxPath = lp;
    file->access = access;
    file->share = share;
    file->device = now.st_dev;
    file->inode = now.st_ino;
    file->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // When registration fails, returning drops the only reference, and the destructor closes the
    // descriptor. deleteOnClose is cleared first so that the destructor cannot remove the file;
    // only a file this call created is unlinked.
    if (!Win32ShareRegister(file.get())) {
        file->deleteOnClose = false;
        if (!existed) unlink(lp.c_str());
        return INVALID_HANDLE_VALUE;
    }
    // On failure the early return releases the handle object the same way, through its destructor.
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        if (ftruncate(fd, 0) != 0) {
            Win32FailFromErrno();
            return INVALID_HANDLE_VALUE;
        }
    }
    // As on Windows, a successful CREATE_ALWAYS or OPEN_ALWAYS on a file that already existed
    // leaves ERROR_ALREADY_EXISTS as the last error.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return Win32MakeHandle(file);
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                   HANDLE templateFile)
{
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring wide;
    // The first call, with a null buffer, only measures; n includes the terminator. If conversion
    // fails, wide stays empty and CreateFileW receives an empty path.
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n > 0) {
        std::vector<wchar_t> buf(n);
        MultiByteToWideChar(CP_ACP, 0, path, -1, buf.data(), n);
        wide.assign(buf.data());
    }
    return CreateFileW(wide.c_str(), access, share, sa, disposition, flags, templateFile);
}

// Loops until toRead bytes are read, so a short count means end of file. EINTR is retried. *read
// is cleared even when the handle is invalid, and holds the partial count when the read fails
// midway.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (read) *read = 0;
    if (!f) return FALSE;
    if (!Reads(f->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    char* p = static_cast<char*>(buffer);
    while (total < toRead) {
        ssize_t r = ::read(f->fd, p + total, toRead - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (read) *read = total;
            return Win32FailFromErrno();
        }
        if (r == 0) break;
        total += static_cast<DWORD>(r);
    }
    if (read) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (written) *written = 0;
    if (!f) return FALSE;
    if (!Writes(f->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handle that may only append moves to the end before every write. A handle that also has
    // GENERIC_WRITE or FILE_WRITE_DATA writes at its current position.
    if (f->access & FILE_APPEND_DATA && !(f->access & (GENERIC_WRITE | FILE_WRITE_DATA))) lseek(f->fd, 0, SEEK_END);
    DWORD total = 0;
    const char* p = static_cast<const char*>(buffer);
    // Partial writes continue from where they stopped, so success always means every byte was
    // written. On failure, *written holds the count that made it.
    while (total < toWrite) {
        ssize_t r = ::write(f->fd, p + total, toWrite - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (written) *written = total;
            if (errno == ENOSPC) {
                SetLastError(ERROR_DISK_FULL);
                return FALSE;
            }
            return Win32FailFromErrno();
        }
        total += static_cast<DWORD>(r);
    }
    if (written) *written = total;
    return TRUE;
}

// Computes the target itself instead of passing a relative seek to lseek, so a target before the
// start can be refused. Example: a file of 100 bytes with FILE_END and -150 gives base 100 and a
// target of -50. The SEEK_END probe already moved the offset, so it is restored to cur before
// failing.
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t cur = lseek(f->fd, 0, SEEK_CUR);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cur : lseek(f->fd, 0, SEEK_END);
    if (base + distance.QuadPart < 0) {
        lseek(f->fd, cur, SEEK_SET);
        SetLastError(131); // ERROR_NEGATIVE_SEEK
        return FALSE;
    }
    off_t pos = lseek(f->fd, static_cast<off_t>(base + distance.QuadPart), SEEK_SET);
    if (pos < 0) return Win32FailFromErrno();
    if (newPosition) newPosition->QuadPart = pos;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD method)
{
    LARGE_INTEGER d, out;
    // With a high part, the two halves are joined: high 1 and low 0 give 0x100000000. Without one,
    // the LONG is sign-extended, so -1 moves back by one byte.
    d.QuadPart =
        distanceHigh ? ((static_cast<LONGLONG>(*distanceHigh) << 32) | static_cast<DWORD>(distance)) : distance;
    if (!SetFilePointerEx(h, d, &out, method)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) *distanceHigh = out.u.HighPart;
    // The success path clears the last error, so a caller can tell a real low part of 0xFFFFFFFF
    // from INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_SUCCESS);
    return out.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Win32FailFromErrno();
    size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.u.HighPart);
    // Clears the last error on success for the same reason: a low size part of 0xFFFFFFFF is
    // otherwise indistinguishable from INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return size.u.LowPart;
}

// Sets the file's length to the handle's current position, whether that shrinks or grows the file.
BOOL SetEndOfFile(HANDLE h)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    if (!Writes(f->access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    struct stat st;
    // Windows gives a file that grows this way its space at once, so a full disk shows
    // here and not in the middle of the writes: reserve the new part where the file system
    // can (a sparse extension otherwise).
    if (pos >= 0 && fstat(f->fd, &st) == 0 && pos > st.st_size) {
        // Errors other than ENOSPC and EFBIG, such as a file system that cannot allocate, fall
        // through to ftruncate below.
        if (fallocate(f->fd, 0, st.st_size, pos - st.st_size) == 0) return TRUE;
        const int error = errno;
        if (error == ENOSPC || error == EFBIG) {
            // Back to the old length (a part may have been given); the full disk is the error.
            const int ignored = ftruncate(f->fd, st.st_size);
            (void)ignored;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
    }
    // A negative position from lseek is reported from whatever errno that call left.
    if (pos < 0 || ftruncate(f->fd, pos) != 0) {
        if (errno == ENOSPC || errno == EFBIG) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return Win32FailFromErrno();
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    if (fsync(f->fd) != 0) return Win32FailFromErrno();
    return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME write)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Win32FailFromErrno();
    // Linux keeps no creation time here, so the modification time is reported as the creation
    // time.
    if (creation) *creation = Win32FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (access) *access = Win32FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (write) *write = Win32FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* access, const FILETIME* write)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    // Linux keeps no creation time that could be set; the others map directly.
    struct timespec times[2];
    // UTIME_OMIT leaves a time unchanged, so a null access or write pointer keeps the file's
    // current value.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    int64_t s;
    long ns;
    if (access) {
        Win32FileTimeToUnix(*access, s, ns);
        times[0].tv_sec = s;
        times[0].tv_nsec = ns;
    }
    if (write) {
        Win32FileTimeToUnix(*write, s, ns);
        times[1].tv_sec = s;
        times[1].tv_nsec = ns;
    }
    if (futimens(f->fd, times) != 0) return Win32FailFromErrno();
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info)
{
    std::shared_ptr<CWin32File> keep;
    CWin32File* f = FileOf(h, keep);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Win32FailFromErrno();
    // Attributes are computed with isLink false, because a descriptor opened here is never a link
    // itself. The volume serial is st_dev truncated to 32 bits, and the 64-bit file index is taken
    // from the inode.
    info->dwFileAttributes = Win32AttributesFromStat(st, false);
    info->ftCreationTime = Win32FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    info->ftLastAccessTime = Win32FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    info->ftLastWriteTime = info->ftCreationTime;
    info->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
    info->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    info->nFileSizeLow = static_cast<DWORD>(st.st_size);
    info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    info->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
    info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
    return TRUE;
}
