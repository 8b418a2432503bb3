#pragma once
#include <mutex>
#include <string>

// File access of the settings store. Callers hold ConfigFileLock() around every read
// and replacement, so that no save in this process reads a file another save is
// replacing, and no open handle of ours blocks a replacement; the two small checks
// at the end take the lock themselves.

// The one lock of the process around reading and replacing settings files.
std::mutex& ConfigFileLock();

// The whole file at path (Windows form); false when it does not open or read.
bool ReadConfigFileText(const std::wstring& path, std::string& text);

// Replaces the file at path with text: written to a temporary file beside it, flushed
// and renamed over it, so a crash leaves the old file or the new one, never a part.
// False, the file untouched and GetLastError telling why, when any step fails (a
// read-only file or a folder is not replaced). The temporary name is the path followed by
// '.', the process id and ".tmp": at most 15 characters more.
bool ReplaceConfigFile(const std::wstring& path, const std::string& text);

// True when the file at path opens for reading with read sharing.
bool CanOpenForReading(const std::wstring& path);

// Creates an empty file at path when there is none (opened for appending and closed).
void CreateEmptyFileIfMissing(const std::wstring& path);
