#pragma once
#include <string>

#include "WinTypes.h"

// On Windows a value in the user's "Run" key starts its command line at login. Linux
// desktops start the XDG autostart entries instead, so the registry mirrors each string
// value of HKEY_CURRENT_USER "Software\Microsoft\Windows\CurrentVersion\Run" into the
// entry "<value name>.desktop" of the user's autostart folder: written (as one step)
// when the value is set, removed when it is deleted. The registry value stays what
// programs read; the entry only makes the login start real. Values whose name is not a
// plain file name (letters, digits, '.', '_', '-') or whose program is not a Linux path
// get no entry.

// The user's autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::string Win32AutostartFolder();

// Whether path (below HKEY_CURRENT_USER, any letter case) is the user's Run key.
bool Win32IsRunKey(const std::wstring& path);

// The text of the autostart entry for a Run value; false when the value gets none.
bool Win32AutostartEntry(const std::wstring& name, const std::wstring& commandLine, std::string& text);

// Writes or removes the entry of a Run value after the registry changed it.
// ERROR_SUCCESS also when the value gets no entry (a stale one is then removed).
DWORD Win32MirrorRunValueSet(const std::wstring& name, const std::wstring& commandLine);
DWORD Win32MirrorRunValueDeleted(const std::wstring& name);
