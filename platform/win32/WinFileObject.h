#pragma once
#include <string>
#include <sys/stat.h>
#include "WinHandle.h"

// An open file or folder of the layer, with what the share-mode checks need.
class CWin32File : public CWin32Object {
public:
    ~CWin32File() override;
    int fd = -1;
    std::string linuxPath;
    DWORD access = 0;
    DWORD share = 0;
    bool deleteOnClose = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Share-mode bookkeeping between the open handles of this process.
// Returns false (ERROR_SHARING_VIOLATION) when the new open conflicts.
bool Win32ShareRegister(CWin32File* file);
void Win32ShareUnregister(CWin32File* file);
// True when some open handle of the file was opened without FILE_SHARE_DELETE.
bool Win32ShareBlocksDelete(dev_t device, ino_t inode);

// Read-only in the Windows sense: no write bit at all.
inline bool Win32IsReadOnlyMode(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}
// ERROR_PATH_NOT_FOUND when a folder on the way is missing, else ERROR_FILE_NOT_FOUND.
DWORD Win32MissingPathError(const std::string& linuxPath);
// stat (or lstat when follow is false) with a Win32 last error on failure.
bool Win32StatPath(const std::string& linuxPath, struct stat& st, bool follow = true);
// The Windows attributes of a stat result.
DWORD Win32AttributesFromStat(const struct stat& st, bool isLink);
