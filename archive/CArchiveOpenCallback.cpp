/*
 * Answers the library while it opens an archive. Progress is accepted and ignored, and every
 * password request is refused, which aborts opening an encrypted archive.
 */
#include "CArchiveOpenCallback.h"

#include "ArchiveConsole.h"

using namespace SevenZip;

HRESULT RefusePasswordRequest(BSTR* password)
{
    // The out value is cleared first, so the caller never reads an unset string.
    if (password != nullptr) *password = nullptr;
    ConsoleWrite("\nPassword is not defined\n");
    return E_ABORT;
}

HRESULT CArchiveOpenCallback::QueryInterface(const GUID& iid, void** out)
{
    // The library gets the callback itself as the argument of Open.
    if (IsSameId(iid, IID_IUnknown) || IsSameId(iid, IID_ICryptoGetTextPassword))
        return Hand(static_cast<ICryptoGetTextPassword*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CArchiveOpenCallback::SetTotal(const UInt64*, const UInt64*)
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::SetCompleted(const UInt64*, const UInt64*)
{
    return S_OK;
}

HRESULT CArchiveOpenCallback::CryptoGetTextPassword(BSTR* password)
{
    return RefusePasswordRequest(password);
}
