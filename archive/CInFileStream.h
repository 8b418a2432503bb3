#pragma once
#include <string>
#include "CMyUnknownImp.h"

// A file opened for the library to read: the archive when unpacking, a source
// file when packing.
class CInFileStream final : public SevenZip::IInStream,
                            public SevenZip::IStreamGetSize,
                            public SevenZip::IStreamGetProps,
                            public SevenZip::IStreamGetProps2,
                            public CMyUnknownImp {
public:
    CInFileStream() = default;

    // Opens the file for reading with OpenDiskFile; false with the last error set.
    bool Open(const std::wstring& path, DWORD shareMode, DWORD creation);

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return AddRefImp(); }
    ULONG Release() override { return ReleaseImp(this); }

    HRESULT Read(void* data, SevenZip::UInt32 size, SevenZip::UInt32* processedSize) override;
    HRESULT Seek(SevenZip::Int64 offset, SevenZip::UInt32 origin, SevenZip::UInt64* newPosition) override;
    HRESULT GetSize(SevenZip::UInt64* size) override;
    HRESULT GetProps(SevenZip::UInt64* size, FILETIME* cTime, FILETIME* aTime, FILETIME* mTime,
                     SevenZip::UInt32* attrib) override;
    HRESULT GetProps2(SevenZip::CStreamFileProps* props) override;

private:
    friend class CMyUnknownImp;
    ~CInFileStream();

    HANDLE m_file = INVALID_HANDLE_VALUE;
};
