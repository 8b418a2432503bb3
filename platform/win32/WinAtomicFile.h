#pragma once
#include <string>
#include <sys/types.h>

#include "WinTypes.h"

// Replaces the file at path (a Linux path) with bytes as one step: the bytes go to a
// temporary file beside it ("<path>.tmp"), are flushed to the disk, and the temporary
// file is renamed over path, so a reader or a crash sees the old or the new whole
// content. The file gets mode for a new file. ERROR_SUCCESS, or the Win32 error of
// what failed (the temporary file is then removed and path left as it was).
DWORD Win32ReplaceFileContents(const std::string& path, const std::string& bytes, mode_t mode = 0600);
