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

// Paths as the user reads and types them: the Linux form. "Z:\home\me\x\" shows as
// "/home/me/x/" (a trailing separator stays); a path on a mapped drive shows under the
// drive's folder. A path that has no Linux form (an unmapped drive, a UNC or relative
// path) shows as it is, and "" stays "".
std::wstring Win32PathForDisplay(const std::wstring& path);
// The Windows form of a shown or typed path: an absolute Linux path ("/home/me/x/", or
// "~" and "~/x" under $HOME), or a Windows-form path with a drive letter, which stays as it
// is; a trailing separator stays. False (with the last error set) for "" or a relative path.
bool Win32PathFromDisplay(const std::wstring& text, std::wstring& path);
