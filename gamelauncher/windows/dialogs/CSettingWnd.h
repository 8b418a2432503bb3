#pragma once
#include <Win32.h>
#include <WinRegistry.h>

#include <string>

// The settings dialog. Start with the system: a value named with the game code in the
// current user's "Run" key holds the launcher's own path in double quotes.
class CSettingWnd {
public:
    // Whether the current user's Run key has the value (its type and data are not read).
    static bool IsAutoRun();
    // Writes (enable) or deletes the value in the user's Run key, then in the machine's
    // 32-bit Run key; each key on its own, every outcome only logged.
    static void SetAutoRun(bool enable);
    // Sets or deletes the value of one Run key with quotedPath; logs the outcome.
    static void SetAutoRunKey(HKEY root, const std::wstring& subKey, bool enable, const std::wstring& quotedPath);
};
