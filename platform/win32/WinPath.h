#pragma once
#include <string>
#include "WinTypes.h"

// Windows-form paths at the boundary to Linux. Drive Z: is the Linux root; other
// letters map to folders set with Win32SetDriveRoot or the environment variable
// LAUNCHER_DRIVE_<LETTER>. Both '\' and '/' separate components.

// The Linux path of a Windows-form path; false (with the last error set) for an
// unmapped drive, a UNC path or an empty path.
bool Win32PathToLinux(const std::wstring& path, std::string& linuxPath);
// The Windows form of a Linux path: under a mapped drive root when one holds it, else under Z:.
std::wstring Win32PathFromLinux(const std::string& linuxPath);
// Maps a drive letter to a Linux folder; an empty root removes the mapping.
void Win32SetDriveRoot(wchar_t letter, const std::string& root);
