#pragma once
#include <string>
#include "ArchiveApi.h"
#include "CComPtr.h"
#include "CMyUnknownImp.h"
#include "COutFileStream.h"

// The callback of IInArchive::Extract: writes each entry below the output
// folder, refuses entries whose path leaves it, reports progress and counts the
// entries that the library found damaged. An entry is written beside its file
// (name + ".unpacking") and takes the file's place only once it came out intact,
// so an interrupted or damaged entry leaves the old file whole.
class CArchiveExtractCallback final : public SevenZip::IArchiveExtractCallback,
                                      public SevenZip::ICryptoGetTextPassword,
                                      public CMyUnknownImp {
public:
    // outputFolder ends with a separator; callback may be null.
    CArchiveExtractCallback(SevenZip::IInArchive* archive, const std::wstring& outputFolder,
                            ArchiveProgressCallback callback, void* userData);

    // Entries that did not come out intact (damaged, unsupported, encrypted).
    unsigned FailedEntries() const { return m_failedEntries; }

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return AddRefImp(); }
    ULONG Release() override { return ReleaseImp(this); }

    HRESULT SetTotal(SevenZip::UInt64 total) override;
    HRESULT SetCompleted(const SevenZip::UInt64* completed) override;
    HRESULT GetStream(SevenZip::UInt32 index, SevenZip::ISequentialOutStream** outStream,
                      SevenZip::Int32 askExtractMode) override;
    HRESULT PrepareOperation(SevenZip::Int32 askExtractMode) override;
    HRESULT SetOperationResult(SevenZip::Int32 result) override;
    HRESULT CryptoGetTextPassword(SevenZip::BSTR* password) override;

private:
    friend class CMyUnknownImp;
    // Removes the partial file of an entry that never got its result.
    ~CArchiveExtractCallback();

    HRESULT ReadEntryProperties(SevenZip::UInt32 index);
    HRESULT OpenEntryStream(SevenZip::ISequentialOutStream** outStream);
    // Puts the finished entry's file in place of the old one.
    HRESULT ReplaceWithEntryFile();
    // Closes and deletes the partial file of the current entry, if any.
    void DiscardEntryFile();

    SevenZip::CComPtr<SevenZip::IInArchive> m_archive;
    std::wstring m_outputFolder;
    std::wstring m_entryPath;
    std::wstring m_diskPath;
    std::wstring m_partialPath; // where the current entry is written until it is whole
    bool m_extractMode = false;
    SevenZip::UInt32 m_attributes = 0;
    bool m_attributesKnown = false;
    bool m_isFolder = false;
    FILETIME m_modificationTime = {};
    bool m_timeKnown = false;
    SevenZip::CComPtr<COutFileStream> m_outFileStream;
    SevenZip::UInt64 m_total = 0;
    ArchiveProgressCallback m_callback;
    void* m_userData;
    unsigned m_failedEntries = 0;
};

// True when an entry path would land outside the output folder: absolute (a
// drive, a root or a network prefix) or holding a ".." component, with either
// separator.
bool IsUnsafeEntryPath(const std::wstring& entryPath);
