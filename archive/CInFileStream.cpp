/*
 * A read stream over one disk file for the library. Open takes the handle, and Read, Seek and the
 * size and property queries all work on that one handle, which the destructor closes. The library
 * finds the size and property queries through QueryInterface.
 */
#include "CInFileStream.h"

#include <algorithm>
#include "ArchiveConsole.h"
#include "FileRoutines.h"
#include "FileStreamUtil.h"

using namespace SevenZip;

CInFileStream::~CInFileStream()
{
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

bool CInFileStream::Open(const std::wstring& path, DWORD shareMode, DWORD creation)
{
    // Opening again closes the earlier handle first, so a stream never holds two.
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_file = OpenDiskFile(path, GENERIC_READ, shareMode, creation);
    return m_file != INVALID_HANDLE_VALUE;
}

HRESULT CInFileStream::QueryInterface(const GUID& iid, void** out)
{
    if (IsSameId(iid, IID_IUnknown) || IsSameId(iid, IID_IInStream) || IsSameId(iid, IID_ISequentialInStream))
        return Hand(static_cast<IInStream*>(this), out);
    if (IsSameId(iid, IID_IStreamGetSize)) return Hand(static_cast<IStreamGetSize*>(this), out);
    if (IsSameId(iid, IID_IStreamGetProps)) return Hand(static_cast<IStreamGetProps*>(this), out);
    if (IsSameId(iid, IID_IStreamGetProps2)) return Hand(static_cast<IStreamGetProps2*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CInFileStream::Read(void* data, UInt32 size, UInt32* processedSize)
{
    if (processedSize != nullptr) *processedSize = 0;
    DWORD read = 0;
    // A read is capped at kMaxFileChunk bytes, so fewer bytes than asked can come back. Zero bytes
    // with S_OK means the end of the file.
    if (!ReadFile(m_file, data, std::min<DWORD>(size, kMaxFileChunk), &read, nullptr)) return HResultFromLastError();
    if (processedSize != nullptr) *processedSize = read;
    return S_OK;
}

HRESULT CInFileStream::Seek(Int64 offset, UInt32 origin, UInt64* newPosition)
{
    return SeekDiskFile(m_file, offset, origin, newPosition);
}

HRESULT CInFileStream::GetSize(UInt64* size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(m_file, &length)) return HResultFromLastError();
    *size = static_cast<UInt64>(length.QuadPart);
    return S_OK;
}

HRESULT CInFileStream::GetProps(UInt64* size, FILETIME* cTime, FILETIME* aTime, FILETIME* mTime, UInt32* attrib)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(m_file, &info)) return HResultFromLastError();
    // The 64-bit size is put together from its two 32-bit halves.
    if (size != nullptr) *size = (static_cast<UInt64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (cTime != nullptr) *cTime = info.ftCreationTime;
    if (aTime != nullptr) *aTime = info.ftLastAccessTime;
    if (mTime != nullptr) *mTime = info.ftLastWriteTime;
    if (attrib != nullptr) *attrib = info.dwFileAttributes;
    return S_OK;
}

HRESULT CInFileStream::GetProps2(CStreamFileProps* props)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(m_file, &info)) return HResultFromLastError();
    props->Size = (static_cast<UInt64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    props->VolID = info.dwVolumeSerialNumber;
    // The file's identity is the volume serial plus the 64-bit file index. The upper ID word and
    // the link count are fixed values, not read from the file.
    props->FileID_Low = (static_cast<UInt64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    props->FileID_High = 0;
    props->NumLinks = 1;
    props->Attrib = info.dwFileAttributes;
    props->CTime = info.ftCreationTime;
    props->ATime = info.ftLastAccessTime;
    props->MTime = info.ftLastWriteTime;
    return S_OK;
}
