#pragma once
#include <string>

// The texts of the main window's progress lines.

// The package download's speed: "%.2lfMb/s" above 1048576 bytes a second, "%.2lfKb/s"
// above 1024, else "%.2lfb/s".
std::wstring DownloadSpeedText(double bytesPerSecond);
// The repair's speed: the same thresholds with "MB/s", "KB/s" and "B/s".
std::wstring RepairSpeedText(double bytesPerSecond);
// The repair's time left: "%02d:%02d:%02d" while the whole hours are 24 or fewer, else
// overOneDay.
std::wstring RepairTimeText(long long seconds, const std::wstring& overOneDay);
// The overall unpack percent: the packages unpacked before the current one count 100
// each, the sum is shared by the packages of the run (integer division), at most 100.
int OverallUnpackPercent(int currentPercent, int unpackedCount, int packageCount);
// checked of listed as a percent, at most 100; 0 when nothing is listed.
int RepairCheckPercent(long long checked, long long listed);
