/*
 * Builds the main window's progress texts and percentages: speeds scaled to mega, kilo or plain
 * bytes; a remaining time as hours, minutes and seconds; and percentages clamped to 0 to 100.
 */
#include "ProgressTexts.h"

#include "StringUtil.h"

#include <algorithm>

namespace {

const double kKilo = 1024.0;
const double kMega = 1048576.0;

// The thresholds are strict, so exactly 1024 bytes a second still formats as plain bytes, giving
// "1024.00b/s".
std::wstring SpeedText(double speed, const wchar_t* mega, const wchar_t* kilo, const wchar_t* bytes)
{
    if (speed > kMega) return FormatWString(mega, speed / kMega);
    if (speed > kKilo) return FormatWString(kilo, speed / kKilo);
    return FormatWString(bytes, speed);
}

} // namespace

std::wstring DownloadSpeedText(double bytesPerSecond)
{
    return SpeedText(bytesPerSecond, L"%.2lfMb/s", L"%.2lfKb/s", L"%.2lfb/s");
}

std::wstring RepairSpeedText(double bytesPerSecond)
{
    return SpeedText(bytesPerSecond, L"%.2lfMB/s", L"%.2lfKB/s", L"%.2lfB/s");
}

std::wstring RepairTimeText(long long seconds, const std::wstring& overOneDay)
{
    // Whole hours above 24 give overOneDay. 90000 seconds is 25 hours, so it takes overOneDay,
    // while 86400 seconds still shows 24:00:00.
    if (seconds / 3600 > 24) return overOneDay;
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds % 3600 / 60);
    const int rest = static_cast<int>(seconds % 60);
    return FormatWString(L"%02d:%02d:%02d", hours, minutes, rest);
}

int OverallUnpackPercent(int currentPercent, int unpackedCount, int packageCount)
{
    // A run without a counted package shows the current package alone.
    const long long count = packageCount > 0 ? packageCount : 1;
    // Worked example: 50 percent into the third of 4 packages, with 2 already unpacked, gives (50
    // + 200) / 4 = 62.
    const long long overall =
        (static_cast<long long>(currentPercent) + static_cast<long long>(unpackedCount) * 100) / count;
    return static_cast<int>(std::clamp(overall, 0LL, 100LL));
}

int RepairCheckPercent(long long checked, long long listed)
{
    if (listed <= 0) return 0;
    // Integer division truncates, so 1 of 3 checked gives 33.
    return static_cast<int>(std::clamp(checked * 100 / listed, 0LL, 100LL));
}
