/*
 * Feeds the items that Compress lists to IOutArchive::UpdateItems. For each item, the library asks
 * for its properties through GetProperty, for its data through GetStream, and reports its outcome
 * through SetOperationResult. m_currentIndex ties that outcome to the item last opened. Files that
 * cannot be opened or packed whole go into two parallel lists, a path and a system error code at
 * the same position, for Compress to read after the update.
 */
#include "CArchiveUpdateCallback.h"

#include <cstdio>
#include <cstring>
#include "ArchiveConsole.h"
#include "ArchiveProgress.h"
#include "CComPtr.h"
#include "CInFileStream.h"
#include "COutFileStream.h"
#include "CPropVariant.h"

using namespace SevenZip;

CArchiveUpdateCallback::CArchiveUpdateCallback(const std::vector<CUpdateItem>& items, ArchiveProgressCallback callback,
                                               void* userData)
    : m_items(items), m_callback(callback), m_userData(userData)
{
}

HRESULT CArchiveUpdateCallback::QueryInterface(const GUID& iid, void** out)
{
    // These identifiers share one pointer, since IArchiveUpdateCallback2 derives from
    // IArchiveUpdateCallback, which derives from IProgress.
    if (IsSameId(iid, IID_IUnknown) || IsSameId(iid, IID_IArchiveUpdateCallback2) ||
        IsSameId(iid, IID_IArchiveUpdateCallback) || IsSameId(iid, IID_IProgress))
        return Hand(static_cast<IArchiveUpdateCallback2*>(this), out);
    if (IsSameId(iid, IID_ICryptoGetTextPassword2)) return Hand(static_cast<ICryptoGetTextPassword2*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CArchiveUpdateCallback::SetTotal(UInt64 total)
{
    m_total = total;
    return NoThrow([&] {
        ConsoleWrite("Source total size[" + std::to_string(total) + "]\n");
        return S_OK;
    });
}

HRESULT CArchiveUpdateCallback::SetCompleted(const UInt64* completed)
{
    return ReportProgress(m_callback, m_userData, completed, m_total);
}

HRESULT CArchiveUpdateCallback::GetUpdateItemInfo(UInt32, Int32* newData, Int32* newProps, UInt32* indexInArchive)
{
    // The archive is always new. Every item has new data and properties, and the all-ones index
    // marks that none comes from an old archive.
    if (newData != nullptr) *newData = 1;
    if (newProps != nullptr) *newProps = 1;
    if (indexInArchive != nullptr) *indexInArchive = static_cast<UInt32>(-1);
    return S_OK;
}

HRESULT CArchiveUpdateCallback::GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value)
{
    *value = PROPVARIANT{};
    // Answered before the range check, for any index: no item is a deletion marker.
    if (propID == kpidIsAnti) {
        value->vt = VT_BOOL;
        value->boolVal = VARIANT_FALSE;
        return S_OK;
    }
    if (index >= m_items.size()) return E_INVALIDARG;
    const CUpdateItem& item = m_items[index];
    switch (propID) {
    case kpidPath: {
        BSTR name = nullptr;
        const HRESULT hr = NoThrow([&] {
            // The stored Windows-form name is converted to the library's form before it is copied
            // into a BSTR. A null result counts as out of memory.
            name = AllocString(ToLibraryItemPath(item.name).c_str());
            return S_OK;
        });
        if (hr != S_OK || name == nullptr) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = name;
        break;
    }
    case kpidIsDir:
        value->vt = VT_BOOL;
        value->boolVal = (item.attributes & FILE_ATTRIBUTE_DIRECTORY) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case kpidSize:
        value->vt = VT_UI8;
        value->uhVal = item.size;
        break;
    case kpidAttrib:
        value->vt = VT_UI4;
        value->ulVal = item.attributes;
        break;
    case kpidCTime:
        value->vt = VT_FILETIME;
        value->filetime = item.creationTime;
        break;
    case kpidATime:
        value->vt = VT_FILETIME;
        value->filetime = item.accessTime;
        break;
    case kpidMTime:
        value->vt = VT_FILETIME;
        value->filetime = item.modificationTime;
        break;
    // Any other property stays VT_EMPTY, which tells the library it is not given.
    default:
        break;
    }
    return S_OK;
}

HRESULT CArchiveUpdateCallback::GetStream(UInt32 index, ISequentialInStream** inStream)
{
    *inStream = nullptr;
    if (index >= m_items.size()) return E_INVALIDARG;
    const CUpdateItem& item = m_items[index];
    // Recorded before the folder check, so SetOperationResult names the right item even for
    // folders.
    m_currentIndex = index;
    // Folders carry no data, so they get no stream and S_OK.
    if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) return S_OK;
    return NoThrow([&]() -> HRESULT {
        CComPtr<CInFileStream> stream(new CInFileStream);
        if (!stream->Open(item.fullPath, FILE_SHARE_READ, OPEN_EXISTING)) {
            // GetLastError is read before anything else can overwrite it. Code and path are pushed
            // together to keep both lists in step.
            m_failedCodes.push_back(GetLastError());
            m_failedPaths.push_back(item.fullPath);
            ConsoleWrite("\n\nWARNING: can't open file\n");
            // Stop for this item only: the library leaves the file out and goes on.
            return S_FALSE;
        }
        *inStream = stream.Share();
        return S_OK;
    });
}

HRESULT CArchiveUpdateCallback::SetOperationResult(Int32 result)
{
    if (result == NUpdate::kOK) return S_OK;
    // The file did not go into the archive whole: count it with the ones left out.
    return NoThrow([&] {
        if (m_currentIndex < m_items.size()) {
            // Code 0 marks a file left out without a system error.
            m_failedCodes.push_back(0);
            m_failedPaths.push_back(m_items[m_currentIndex].fullPath);
        }
        return S_OK;
    });
}

HRESULT CArchiveUpdateCallback::GetVolumeSize(UInt32 index, UInt64* size)
{
    if (m_volumeSizes.empty()) return S_FALSE;
    *size = index < m_volumeSizes.size() ? m_volumeSizes[index] : m_volumeSizes.back();
    return S_OK;
}

HRESULT CArchiveUpdateCallback::GetVolumeStream(UInt32 index, ISequentialOutStream** volumeStream)
{
    *volumeStream = nullptr;
    return NoThrow([&]() -> HRESULT {
        char number[16];
        // Volumes are numbered from 1 with at least two digits: index 0 gives ".01" and index 99
        // gives ".100". CREATE_NEW fails rather than overwrite an existing volume.
        std::snprintf(number, sizeof(number), "%02u", index + 1);
        const std::wstring path =
            m_volumeName + L"." + std::wstring(number, number + std::strlen(number)) + m_volumeExtension;
        CComPtr<COutFileStream> stream(new COutFileStream);
        if (!stream->Create(path, FILE_SHARE_READ, CREATE_NEW)) return HResultFromLastError();
        *volumeStream = stream.Share();
        return S_OK;
    });
}

HRESULT CArchiveUpdateCallback::CryptoGetTextPassword2(Int32* passwordIsDefined, BSTR* password)
{
    // No password is defined and none is asked for: the archive is not encrypted.
    *passwordIsDefined = 0;
    *password = AllocString(L"");
    return *password != nullptr ? S_OK : E_OUTOFMEMORY;
}
