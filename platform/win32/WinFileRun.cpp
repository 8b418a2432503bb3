#include "WinError.h"
#include "WinFile.h"

#include <sys/stat.h>

BOOL Win32AllowRun(HANDLE file)
{
    const int fd = Win32FileDescriptor(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return Win32FailFromErrno();
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Each reader may run it: the owner, and the group and others only where they may read.
    mode_t mode = st.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    if (fchmod(fd, mode) != 0) return Win32FailFromErrno();
    return TRUE;
}
