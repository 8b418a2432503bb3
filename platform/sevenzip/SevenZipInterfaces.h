/*
 * Declares the interfaces through which the program and the 7-Zip library call each other, as
 * structs of pure virtual methods. Each struct's methods, with its bases' methods first, form the
 * vtable that the library indexes by slot. Adding, removing or reordering a member shifts every
 * later slot. A caller gets a pointer from QueryInterface with an id from SevenZipGuids.h and
 * reports results as HRESULT.
 */
#pragma once
#include "SevenZipGuids.h"
#include "SevenZipTypes.h"

// The library's COM-style interfaces, in the method order it calls them. The
// Linux build of the library has no virtual destructor in IUnknown; the module
// loader refuses any library built otherwise. Objects are never cast from one
// interface to another: QueryInterface hands out each interface.
namespace SevenZip {

// With no virtual destructor, QueryInterface takes the first slot, AddRef the second and Release
// the third.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IProgress : IUnknown {
    virtual HRESULT SetTotal(UInt64 total) = 0;
    // completed is passed by pointer, unlike SetTotal's value.
    virtual HRESULT SetCompleted(const UInt64* completed) = 0;
};

struct ISequentialInStream : IUnknown {
    // processedSize receives the count actually read.
    virtual HRESULT Read(void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct ISequentialOutStream : IUnknown {
    virtual HRESULT Write(const void* data, UInt32 size, UInt32* processedSize) = 0;
};

struct IInStream : ISequentialInStream {
    // origin takes kSeekSet, kSeekCur or kSeekEnd; newPosition receives the resulting position.
    virtual HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
};

struct IOutStream : ISequentialOutStream {
    virtual HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
    virtual HRESULT SetSize(UInt64 newSize) = 0;
};

struct IStreamGetSize : IUnknown {
    virtual HRESULT GetSize(UInt64* size) = 0;
};

struct IStreamGetProps : IUnknown {
    virtual HRESULT GetProps(UInt64* size, FILETIME* cTime, FILETIME* aTime, FILETIME* mTime, UInt32* attrib) = 0;
};

struct IStreamGetProps2 : IUnknown {
    // Fills a CStreamFileProps in one call in place of GetProps' separate out parameters.
    virtual HRESULT GetProps2(CStreamFileProps* props) = 0;
};

struct ICryptoGetTextPassword : IUnknown {
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};

struct ICryptoGetTextPassword2 : IUnknown {
    virtual HRESULT CryptoGetTextPassword2(Int32* passwordIsDefined, BSTR* password) = 0;
};

struct IArchiveOpenCallback : IUnknown {
    virtual HRESULT SetTotal(const UInt64* files, const UInt64* bytes) = 0;
    virtual HRESULT SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveExtractCallback : IProgress {
    // askExtractMode takes an NExtract ask mode; the stream handed back in outStream carries a
    // reference for the receiver to release.
    virtual HRESULT GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) = 0;
    virtual HRESULT PrepareOperation(Int32 askExtractMode) = 0;
    // result is one of the NExtract results, kOK through kWrongPassword.
    virtual HRESULT SetOperationResult(Int32 result) = 0;
};

struct IInArchive : IUnknown {
    virtual HRESULT Open(IInStream* stream, const UInt64* maxCheckStartPosition, IArchiveOpenCallback* callback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(UInt32* numItems) = 0;
    // value is filled by the library and may hold a library BSTR, so the caller clears it with
    // ClearProp.
    virtual HRESULT GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const UInt32* indices, UInt32 numItems, Int32 testMode,
                            IArchiveExtractCallback* callback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT GetNumberOfProperties(UInt32* numProps) = 0;
    virtual HRESULT GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(UInt32* numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
};

// Options of a format handler by name ("mt": the number of threads), set before use.
struct ISetProperties : IUnknown {
    // names and values are parallel arrays of count entries each.
    virtual HRESULT SetProperties(const wchar_t* const* names, const PROPVARIANT* values, UInt32 count) = 0;
};

struct IArchiveUpdateCallback : IProgress {
    // Tells per item whether its data and its properties are new, and which existing item it
    // stands for.
    virtual HRESULT GetUpdateItemInfo(UInt32 index, Int32* newData, Int32* newProps, UInt32* indexInArchive) = 0;
    virtual HRESULT GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT GetStream(UInt32 index, ISequentialInStream** inStream) = 0;
    // result takes NUpdate::kOK or kError.
    virtual HRESULT SetOperationResult(Int32 result) = 0;
};

struct IArchiveUpdateCallback2 : IArchiveUpdateCallback {
    virtual HRESULT GetVolumeSize(UInt32 index, UInt64* size) = 0;
    virtual HRESULT GetVolumeStream(UInt32 index, ISequentialOutStream** volumeStream) = 0;
};

struct IOutArchive : IUnknown {
    // numItems is the number of items the new archive holds; the callback is asked about each
    // index.
    virtual HRESULT UpdateItems(ISequentialOutStream* outStream, UInt32 numItems, IArchiveUpdateCallback* callback) = 0;
    virtual HRESULT GetFileTimeType(UInt32* type) = 0;
};

// Entry points that the library exports under C names.
typedef HRESULT (*CreateObjectFunc)(const GUID* classId, const GUID* interfaceId, void** out);
// LoadArchiveLibrary calls this with kModulePropInterfaceType to check the vtable layout before
// any other use.
typedef HRESULT (*GetModulePropFunc)(PROPID propID, PROPVARIANT* value);
// These are taken from the library, so BSTRs are made and freed by the same allocator.
typedef BSTR (*SysAllocStringFunc)(const wchar_t* text);
typedef void (*SysFreeStringFunc)(BSTR text);

} // namespace SevenZip
