/*
 * Maps the C runtime's wide-path file calls onto Linux stdio and POSIX calls, converting
 * Windows-form paths with Win32PathToLinux. Because root passes every permission check, the write
 * bits of the file mode stand in for the Windows read-only attribute. They are tested before fopen
 * or access runs. Each _wfopen_s failure also sets the thread's Win32 last error through Fail.
 */
#include "WinCrt.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "WinError.h"
#include "WinPath.h"

namespace {
// A file counts as read-only only when no class has a write bit.
bool IsReadOnly(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The narrow fopen mode of a C runtime mode; false for one we do not support.
bool TranslateMode(const wchar_t* mode, std::string& out, bool& writes)
{
    out.clear();
    writes = false;
    if (mode == nullptr || (mode[0] != L'r' && mode[0] != L'w' && mode[0] != L'a')) {
        return false;
    }
    for (const wchar_t* p = mode; *p != L'\0'; ++p) {
        switch (*p) {
        case L'r':
        case L'w':
        case L'a':
            // The mode letter is valid only first, so "rw" is refused.
            if (p != mode) {
                return false;
            }
            writes = writes || *p != L'r';
            break;
        case L'+':
            writes = true;
            break;
        case L'b':
        case L'x':
            break;
        default:
            return false;
        }
        // Each accepted character is copied unchanged, so "rb+" reaches fopen as "rb+".
        out += static_cast<char>(*p);
    }
    return true;
}

bool LinuxPath(const wchar_t* path, std::string& linuxPath)
{
    // An empty path is refused before any conversion.
    return path != nullptr && *path != L'\0' && Win32PathToLinux(path, linuxPath);
}
} // namespace

namespace {
// The C runtime sets the thread's last error too when an open fails.
errno_t Fail(errno_t error)
{
    SetLastError(Win32ErrorFromErrno(error));
    return error;
}
} // namespace

errno_t _wfopen_s(FILE** stream, const wchar_t* path, const wchar_t* mode)
{
    if (stream == nullptr) {
        return Fail(EINVAL);
    }
    *stream = nullptr;
    std::string narrowMode;
    bool writes = false;
    std::string linuxPath;
    if (!TranslateMode(mode, narrowMode, writes)) {
        return Fail(EINVAL);
    }
    if (!LinuxPath(path, linuxPath)) {
        return Fail(ENOENT);
    }
    struct stat st;
    // When stat fails, for example for a file not yet created, the checks are skipped so "w" can
    // create it.
    if (stat(linuxPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || (writes && IsReadOnly(st))) {
            return Fail(EACCES);
        }
    }
    FILE* opened = fopen(linuxPath.c_str(), narrowMode.c_str());
    if (opened == nullptr) {
        return Fail(errno);
    }
    *stream = opened;
    return 0;
}

int _waccess(const wchar_t* path, int mode)
{
    std::string linuxPath;
    // Only bits 2 and 4 may be set; mode 1 gives EINVAL.
    if ((mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (!LinuxPath(path, linuxPath)) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(linuxPath.c_str(), &st) != 0) {
        // errno stays as stat set it.
        return -1;
    }
    // Root passes every access test, so the read-only attribute decides writing.
    if ((mode & 2) != 0 && !S_ISDIR(st.st_mode) && IsReadOnly(st)) {
        errno = EACCES;
        return -1;
    }
    // Example: mode 6 maps to W_OK|R_OK, and mode 0 to F_OK.
    int linuxMode = ((mode & 2) != 0 ? W_OK : 0) | ((mode & 4) != 0 ? R_OK : 0);
    return access(linuxPath.c_str(), linuxMode == 0 ? F_OK : linuxMode);
}

int _fseeki64(FILE* stream, long long offset, int origin)
{
    return fseeko(stream, static_cast<off_t>(offset), origin);
}

long long _ftelli64(FILE* stream)
{
    return static_cast<long long>(ftello(stream));
}
