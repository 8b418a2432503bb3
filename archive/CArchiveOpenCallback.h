#pragma once
#include "CMyUnknownImp.h"

// The callback of IInArchive::Open. It ignores the open progress and refuses
// every password request, since no password is ever defined.
class CArchiveOpenCallback final : public SevenZip::IArchiveOpenCallback,
                                   public SevenZip::ICryptoGetTextPassword,
                                   public CMyUnknownImp {
public:
    CArchiveOpenCallback() = default;

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    ULONG AddRef() override { return AddRefImp(); }
    ULONG Release() override { return ReleaseImp(this); }

    HRESULT SetTotal(const SevenZip::UInt64* files, const SevenZip::UInt64* bytes) override;
    HRESULT SetCompleted(const SevenZip::UInt64* files, const SevenZip::UInt64* bytes) override;
    HRESULT CryptoGetTextPassword(SevenZip::BSTR* password) override;

private:
    friend class CMyUnknownImp;
    ~CArchiveOpenCallback() = default;
};

// Answers a password request of the library: no password is defined, so it
// says so on the standard output and aborts the operation.
HRESULT RefusePasswordRequest(SevenZip::BSTR* password);
