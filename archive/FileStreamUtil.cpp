/*
 * Seeks a file handle for the stream classes, passing the library's origins 0, 1 and 2 straight
 * through as FILE_BEGIN, FILE_CURRENT and FILE_END.
 */
#include "FileStreamUtil.h"

#include "ArchiveConsole.h"

HRESULT SeekDiskFile(HANDLE file, SevenZip::Int64 offset, SevenZip::UInt32 origin, SevenZip::UInt64* newPosition)
{
    if (origin > SevenZip::kSeekEnd) return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    if (!SetFilePointerEx(file, distance, &position, origin)) return HResultFromLastError();
    if (newPosition != nullptr) *newPosition = static_cast<SevenZip::UInt64>(position.QuadPart);
    return S_OK;
}
