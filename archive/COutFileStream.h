#pragma once
#include <string>
#include "CMyUnknownImp.h"

// A file that the library writes: an unpacked entry or the new archive.
class COutFileStream final : public SevenZip::IOutStream, public CMyUnknownImp {
public:
    COutFileStream() = default;

    // Opens or creates the file for writing with OpenDiskFile; false with the last error set.
    bool Create(const std::wstring& path, DWORD shareMode, DWORD creation);
    // Sets the modification time, leaving the other times as they are.
    bool SetModificationTime(const FILETIME& time);
    // Closes the file; false with the last error set when the system refuses.
    bool Close();
    // Bytes written so far.
    SevenZip::UInt64 ProcessedSize() const { return m_processedSize; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return AddRefImp(); }
    ULONG Release() override { return ReleaseImp(this); }

    HRESULT Write(const void* data, SevenZip::UInt32 size, SevenZip::UInt32* processedSize) override;
    HRESULT Seek(SevenZip::Int64 offset, SevenZip::UInt32 origin, SevenZip::UInt64* newPosition) override;
    HRESULT SetSize(SevenZip::UInt64 newSize) override;

private:
    friend class CMyUnknownImp;
    ~COutFileStream();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    SevenZip::UInt64 m_processedSize = 0;
};
