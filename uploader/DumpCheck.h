#pragma once

#include <string>

// The uploader only sends what the launcher's crash handler writes: dump files
// below the launcher's dump folder, under object keys of the crash handler's
// form. The command line and the queue database are outside input, so both
// pass these checks before anything is read or sent.

// The launcher's dump folder ("LauncherLog\dump\") in the given program folder
// (which ends with '\').
std::wstring DumpFolderOf(const std::wstring& programDir);

// True when path is written as a file below folder: the folder's prefix
// exactly (letter case counts, since on Linux another case is another folder),
// then only plain name segments (no ".", "..", empty segment or ':').
bool IsPlainPathBelow(const std::wstring& path, const std::wstring& folder);

// True when path passes IsPlainPathBelow and, on disk, names a regular file
// that is no link, in a real folder (links resolved) inside the real folder.
bool IsDumpPathInFolder(const std::wstring& path, const std::wstring& folder);

// True when key has the crash handler's form
// "tool/orvane/pclauncher_dmp/Sandmere/32/<yyyymmdd>/<version>/<file name>"
// and its file name, a ".dmp" name of letters, digits, '.', '-' and '_', is
// the dump path's own.
bool IsCrashObjectKey(const std::string& key, const std::wstring& dumpPath);
