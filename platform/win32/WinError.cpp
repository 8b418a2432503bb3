/*
 * Keeps a Win32-style last error per thread and turns errno values into Win32 error codes. Failing
 * calls elsewhere either set an error directly through SetLastError or use Win32FailFromErrno,
 * which maps errno and returns FALSE in one step.
 */
#include "WinError.h"
#include <cerrno>

namespace {
// thread_local gives each thread its own last error, which starts as ERROR_SUCCESS, so one
// thread's failure never shows in another's GetLastError.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

// The version resource that GetFileVersionInfoW finds in our own programs.
extern "C" __attribute__((used, visibility("default"))) const char g_win32VersionResource[] =
    "\x01VS_VERSION_INFO:" LAUNCHER_VERSION_TEXT "\x02";

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD Win32ErrorFromErrno(int err)
{
    // Several errno values share one code; for example EISDIR and EROFS both become
    // ERROR_ACCESS_DENIED. Any value not listed becomes ERROR_INVALID_FUNCTION.
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case EIO:
        return ERROR_WRITE_FAULT;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Reads errno when called, so call it right after the failing system call, before anything else
// (such as close) can change errno.
BOOL Win32FailFromErrno()
{
    SetLastError(Win32ErrorFromErrno(errno));
    return FALSE;
}
