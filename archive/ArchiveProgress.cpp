/*
 * Turns the library's byte counts into the percent that the caller's progress function takes.
 */
#include "ArchiveProgress.h"

float ProgressPercent(SevenZip::UInt64 completed, SevenZip::UInt64 total)
{
    // Example: 50 of 200 gives 25.0, and 250 of 200 is clamped to 100.
    if (total == 0 || completed >= total) return 100.0f;
    return static_cast<float>(static_cast<double>(completed) * 100.0 / static_cast<double>(total));
}

HRESULT ReportProgress(ArchiveProgressCallback callback, void* userData, const SevenZip::UInt64* completed,
                       SevenZip::UInt64 total)
{
    if (callback == nullptr || completed == nullptr) return S_OK;
    return callback(ProgressPercent(*completed, total), userData) ? S_OK : S_FALSE;
}
