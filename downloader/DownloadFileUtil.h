#pragma once
#include <cstdio>
#include <string>

namespace DOWNLOADER {

// Paths inside the library are UTF-8 text; every system call gets the wide
// form made here. Stops at the first NUL; empty for empty or invalid UTF-8.
std::wstring Utf8ToUtf16(const std::string& text);
// Opens a file by UTF-8 path with a C runtime mode; null when either is empty
// or the open fails.
FILE* OpenFileUtf8(const std::string& path, const std::string& mode);
// The part before the last backslash; empty when there is none or it is the
// first character. Forward slashes do not separate here.
std::string GetParentDirectory(const std::string& path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool EnsureDirectory(const std::string& folder);
// Length of the stream (left at its end); 0 for a null stream.
long long GetStreamSize(FILE* stream);
// Seeks to an offset from the start: 0 on success, -1 for a null stream.
int SeekStream(FILE* stream, long long offset);
// Creates or replaces the file with exactly size zero bytes, making its folder
// first; false on failure. For a size above 0 the file is left open for
// reading and writing at offset 0 in *stream (the caller closes it); with a
// null stream argument, or for size 0, it is closed and *stream is null.
bool CreateFixedSizeFile(const std::string& path, long long size, FILE** stream);
// Creates or empties the file and opens it for reading and writing; null on failure.
FILE* CreateEmptyFile(const std::string& path);

} // namespace DOWNLOADER
