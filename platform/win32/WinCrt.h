#pragma once
#include <cstdio>

// The C runtime's wide-path file calls, for Windows-form paths.
typedef int errno_t;

// Opens a stream as _wfopen_s does: 0 with *stream set, or an errno value with
// *stream null. Modes are r, w, a, optionally + and b/x; writing a file whose
// read-only attribute is set, or opening a folder, fails with EACCES.
errno_t _wfopen_s(FILE** stream, const wchar_t* path, const wchar_t* mode);
// 0 when the path exists and allows the access asked (0 exists, 2 write,
// 4 read, 6 read and write), else -1 with errno set; a read-only file refuses write.
int _waccess(const wchar_t* path, int mode);
// 64-bit seek and position of a stream.
int _fseeki64(FILE* stream, long long offset, int origin);
long long _ftelli64(FILE* stream);
