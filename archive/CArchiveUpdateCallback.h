#pragma once
#include <string>
#include <vector>
#include "ArchiveApi.h"
#include "CMyUnknownImp.h"

// One file to pack, as Compress lists it.
struct CUpdateItem {
    DWORD attributes = 0;
    FILETIME creationTime = {};
    FILETIME accessTime = {};
    FILETIME modificationTime = {};
    SevenZip::UInt64 size = 0;
    std::wstring name;     // the name in the archive, Windows form
    std::wstring fullPath; // the file on disk
};

// The callback of IOutArchive::UpdateItems: describes the items, opens their
// files, reports progress and records the files that could not be read.
class CArchiveUpdateCallback final : public SevenZip::IArchiveUpdateCallback2,
                                     public SevenZip::ICryptoGetTextPassword2,
                                     public CMyUnknownImp {
public:
    // items must outlive the callback; callback may be null.
    CArchiveUpdateCallback(const std::vector<CUpdateItem>& items, ArchiveProgressCallback callback, void* userData);

    // Files left out of the archive, with their system error codes.
    const std::vector<std::wstring>& FailedPaths() const { return m_failedPaths; }
    const std::vector<DWORD>& FailedCodes() const { return m_failedCodes; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return AddRefImp(); }
    ULONG Release() override { return ReleaseImp(this); }

    HRESULT SetTotal(SevenZip::UInt64 total) override;
    HRESULT SetCompleted(const SevenZip::UInt64* completed) override;
    HRESULT GetUpdateItemInfo(SevenZip::UInt32 index, SevenZip::Int32* newData, SevenZip::Int32* newProps,
                              SevenZip::UInt32* indexInArchive) override;
    HRESULT GetProperty(SevenZip::UInt32 index, SevenZip::PROPID propID, SevenZip::PROPVARIANT* value) override;
    HRESULT GetStream(SevenZip::UInt32 index, SevenZip::ISequentialInStream** inStream) override;
    HRESULT SetOperationResult(SevenZip::Int32 result) override;
    HRESULT GetVolumeSize(SevenZip::UInt32 index, SevenZip::UInt64* size) override;
    HRESULT GetVolumeStream(SevenZip::UInt32 index, SevenZip::ISequentialOutStream** volumeStream) override;
    HRESULT CryptoGetTextPassword2(SevenZip::Int32* passwordIsDefined, SevenZip::BSTR* password) override;

private:
    friend class CMyUnknownImp;
    ~CArchiveUpdateCallback() = default;

    std::vector<SevenZip::UInt64> m_volumeSizes;
    std::wstring m_volumeName;
    std::wstring m_volumeExtension;
    const std::vector<CUpdateItem>& m_items;
    std::vector<std::wstring> m_failedPaths;
    std::vector<DWORD> m_failedCodes;
    SevenZip::UInt64 m_total = 0;
    ArchiveProgressCallback m_callback;
    void* m_userData;
    SevenZip::UInt32 m_currentIndex = 0;
};
