#pragma once
#include "ArchiveApi.h"
#include "SevenZipTypes.h"

// Percent of completed out of total for the progress function, from 0 to 100;
// 100 when the library reports a total of 0, since nothing is left to do.
float ProgressPercent(SevenZip::UInt64 completed, SevenZip::UInt64 total);

// Calls the progress function, when there is one, with the percent of completed
// out of total. S_FALSE (stop) when it asks to cancel, else S_OK.
HRESULT ReportProgress(ArchiveProgressCallback callback, void* userData, const SevenZip::UInt64* completed,
                       SevenZip::UInt64 total);
