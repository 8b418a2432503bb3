#pragma once
#include "SevenZipTypes.h"

// The largest single system read or write of the file streams.
const DWORD kMaxFileChunk = 4u * 1024u * 1024u;

#ifndef STG_E_INVALIDFUNCTION
#define STG_E_INVALIDFUNCTION (static_cast<HRESULT>(0x80030001u))
#endif

// Moves a file's position from the start (0), the current position (1) or the
// end (2) and reports the new one; STG_E_INVALIDFUNCTION for another origin.
HRESULT SeekDiskFile(HANDLE file, SevenZip::Int64 offset, SevenZip::UInt32 origin, SevenZip::UInt64* newPosition);
