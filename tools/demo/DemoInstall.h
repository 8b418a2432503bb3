#pragma once

#include <string>

// The install road of the launcher against the demo services: ask the package
// version, compare it with the installed game, download the package with the
// resumable downloader at speedLimitKB KB/s (interrupted once at interruptPercent,
// 0 for never, and resumed), check its MD5, unpack it into the install folder and remove it.
// Returns the process exit code: 0 when the game is installed and up to date.
int RunDemoInstall(const std::string& serviceBase, const std::wstring& installFolder, int interruptPercent,
                   long long speedLimitKB);
