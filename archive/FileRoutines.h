#pragma once
#include <string>
#include <vector>
#include "Win32.h"

// File routines under the archive callbacks. Each of OpenDiskFile,
// SetFileAttributesLong, CreateFolderLong, RemoveFileForced and QueryFileDetails
// follows the long-path rule: a "\\?\" or "\\.\" path is used as given (a
// "\\?\" path with its "." and ".." resolved), a path with a component ending
// in a space or a dot only in its extended form, any other path plainly first
// and in its extended form when that fails.

// Opens or creates a file with normal attributes; INVALID_HANDLE_VALUE on failure.
HANDLE OpenDiskFile(const std::wstring& path, DWORD access, DWORD shareMode, DWORD creation);

// The "\\?\" form of a path made full ("\\?\UNC\" for a network path); false
// when no full form can be made.
bool ToExtendedPath(const std::wstring& path, std::wstring& extended);

// Sets a file's attributes.
bool SetFileAttributesLong(const std::wstring& path, DWORD attributes);

// Makes one folder.
bool CreateFolderLong(const std::wstring& path);

// Makes a folder and every missing parent; true when the folder exists at the end.
// A bare drive root is refused.
bool MakeFolderChain(const std::wstring& path);

// Deletes a file, clearing its read-only attribute first.
bool RemoveFileForced(const std::wstring& path);

// What QueryFileDetails reports about one file.
struct CFileDetails {
    DWORD attributes = 0;
    FILETIME creationTime = {};
    FILETIME accessTime = {};
    FILETIME modificationTime = {};
    uint64_t size = 0;
    std::wstring name;
};

// Attributes, times, size and name of a file, a folder or an alternate data
// stream ("file:stream"); false with the last error set when it is not found.
bool QueryFileDetails(const std::wstring& path, CFileDetails& details);

// Appends folder + the relative path of every file below folder (which ends in
// a separator), in the order of the walk. Entries count as files by their
// archive attribute; linked folders are not entered.
void ListFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& list);
