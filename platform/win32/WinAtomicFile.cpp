/*
 * Replaces a file's contents by writing "<path>.tmp", flushing it with fsync, closing it and
 * renaming it over path. On any failure the temporary file is unlinked and the captured errno
 * becomes the Win32 error.
 */
#include "WinAtomicFile.h"

#include "WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Loops over partial writes and retries after EINTR; a write of zero bytes counts as failure.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

DWORD Win32ReplaceFileContents(const std::string& path, const std::string& bytes, mode_t mode)
{
    const std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Win32ErrorFromErrno(errno);
    const bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    // Captured right after writing so close cannot overwrite it; a close error is reported only
    // when writing succeeded.
    int err = errno;
    if (close(fd) != 0 && ok) err = errno;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return ERROR_SUCCESS;
    if (ok) err = errno;
    unlink(temp.c_str());
    return Win32ErrorFromErrno(err);
}
