#pragma once
#include <Win32.h>
#include <string>

// Full path of the running program, computed once.
const std::wstring& GetModulePath();
// The program's folder with a trailing '\', computed once.
const std::wstring& GetModuleDir();
// For tests that give this process another program path: the next call of the two above
// asks the system again (their strings keep their addresses). No other thread may use
// them meanwhile.
void ForgetModulePath();
// The user's Documents folder followed directly by subPath (which begins and ends
// with '\'), created when missing. Returns its own copy, so any thread may call it.
std::wstring GetDocumentsSubDir(const wchar_t* subPath);
// Creates a folder and its missing parents ('\' separates); true when it exists at the end.
bool CreateDirectoryTree(const std::wstring& path);
// True when the file opens for reading.
bool IsFileExist(const wchar_t* path);
// True for an existing folder; one trailing '\' is ignored; false for "".
bool IsDirectoryExist(const std::wstring& path);
// Deletes a file, clearing its read-only attribute when that is what stops it;
// true when the file is gone or does not open for reading.
bool ForceDeleteFile(const std::wstring& path);
// Whether name (UTF-8) may be used as one file name inside a folder: not empty, no
// separator, no "." or ".." (nor names of only dots and blanks), no drive or device form
// (a ':', CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM or LPT with a superscript 1 to 3,
// with or without an extension or blanks before it), no control
// character or one of <>"|?*, and no trailing dot or blank, which Windows drops.
bool IsSafeFileName(const std::string& name);
// Size in bytes, 0 when the file does not open.
double GetFileSizeBytes(const std::wstring& path);
// Free space for the caller in GiB; *freeMB gets whole MiB. -1 (freeMB untouched) on failure.
float GetDiskFreeSpaceGB(std::wstring path, double* freeMB);
// "a.b.c.d" from the file's version resource, "" without one.
std::wstring GetFileVersionString(std::wstring path);
// Depth-first search below root for a folder called name (case-insensitive); "" when none.
std::wstring FindFolderByName(const std::wstring& name, const std::wstring& root);
// Publishes text in the named 256-byte block (two 32-bit lengths, then the bytes).
// NULL when the block cannot be made or the text cannot be written exactly (over
// 248 bytes, or not the same bytes in the ANSI code page as in UTF-8).
HANDLE CreateSharedTextMapping(std::wstring text, std::wstring name);
