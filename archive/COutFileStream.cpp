/*
 * Wraps a system file handle as the library's output stream. Create opens it, the library calls
 * Write, Seek and SetSize, and the caller ends with Close and may then read ProcessedSize. Close
 * marks the handle invalid, so the destructor never closes it a second time.
 */
#include "COutFileStream.h"

#include <algorithm>
#include "ArchiveConsole.h"
#include "FileRoutines.h"
#include "FileStreamUtil.h"

using namespace SevenZip;

COutFileStream::~COutFileStream()
{
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

bool COutFileStream::Create(const std::wstring& path, DWORD shareMode, DWORD creation)
{
    // The handle already held is closed first, so a second Create does not leak it.
    Close();
    m_file = OpenDiskFile(path, GENERIC_WRITE, shareMode, creation);
    return m_file != INVALID_HANDLE_VALUE;
}

bool COutFileStream::SetModificationTime(const FILETIME& time)
{
    return SetFileTime(m_file, nullptr, nullptr, &time) != FALSE;
}

bool COutFileStream::Close()
{
    if (m_file == INVALID_HANDLE_VALUE) return true;
    HANDLE file = m_file;
    m_file = INVALID_HANDLE_VALUE;
    return CloseHandle(file) != FALSE;
}

HRESULT COutFileStream::QueryInterface(const GUID& iid, void** out)
{
    if (IsSameId(iid, IID_IUnknown) || IsSameId(iid, IID_IOutStream) || IsSameId(iid, IID_ISequentialOutStream))
        return Hand(static_cast<IOutStream*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT COutFileStream::Write(const void* data, UInt32 size, UInt32* processedSize)
{
    const Byte* bytes = static_cast<const Byte*>(data);
    UInt32 done = 0;
    HRESULT result = S_OK;
    while (done < size) {
        DWORD written = 0;
        // Each system write is capped at kMaxFileChunk: a 10 MiB request goes out as 4, 4 and 2
        // MiB.
        if (!WriteFile(m_file, bytes + done, std::min<DWORD>(size - done, kMaxFileChunk), &written, nullptr)) {
            result = HResultFromLastError();
            break;
        }
        // A write that succeeds with zero bytes ends the loop, giving S_OK with a short count.
        if (written == 0) break;
        done += written;
    }
    // The count is added even after a failed write, so ProcessedSize includes the bytes that did
    // reach the file.
    m_processedSize += done;
    if (processedSize != nullptr) *processedSize = done;
    return result;
}

HRESULT COutFileStream::Seek(Int64 offset, UInt32 origin, UInt64* newPosition)
{
    return SeekDiskFile(m_file, offset, origin, newPosition);
}

HRESULT COutFileStream::SetSize(UInt64 newSize)
{
    LARGE_INTEGER zero, here, target;
    zero.QuadPart = 0;
    target.QuadPart = static_cast<LONGLONG>(newSize);
    // The saved position is restored whether or not the resize succeeds, so the library finds its
    // stream position unchanged.
    if (!SetFilePointerEx(m_file, zero, &here, FILE_CURRENT)) return E_FAIL;
    if (!SetFilePointerEx(m_file, target, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) {
        SetFilePointerEx(m_file, here, nullptr, FILE_BEGIN);
        return E_FAIL;
    }
    if (!SetFilePointerEx(m_file, here, nullptr, FILE_BEGIN)) return E_FAIL;
    return S_OK;
}
