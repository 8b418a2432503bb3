#pragma once
#include <cstddef>
#include <cstdint>
#include "Win32.h"

// Value types that cross the boundary to the 7-Zip library, laid out as the
// Linux build of the library expects them (measured against 7z.so 26.02).
namespace SevenZip {

typedef uint8_t Byte;
typedef int32_t Int32;
typedef uint32_t UInt32;
typedef int64_t Int64;
typedef uint64_t UInt64;
typedef uint32_t PROPID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;

// A BSTR points at wide characters preceded by a 32-bit byte length. Only the
// library's own SysAllocString and SysFreeString may make or free one.
typedef wchar_t* BSTR;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_FILETIME = 64,
};

const VARIANT_BOOL VARIANT_TRUE = -1;
const VARIANT_BOOL VARIANT_FALSE = 0;

// 16 bytes: the type tag, three reserved words, the value at offset 8.
struct PROPVARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int8_t cVal;
        Byte bVal;
        int16_t iVal;
        uint16_t uiVal;
        Int32 lVal;
        UInt32 ulVal;
        int32_t intVal;
        uint32_t uintVal;
        Int64 hVal;
        UInt64 uhVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        FILETIME filetime;
    };
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT is 16 bytes");
static_assert(offsetof(PROPVARIANT, uhVal) == 8, "PROPVARIANT value sits at offset 8");

// Item property ids that the archive wrapper reads and writes.
enum : PROPID {
    kpidNoProperty = 0,
    kpidPath = 3,
    kpidName = 4,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidATime = 11,
    kpidMTime = 12,
    kpidEncrypted = 15,
    kpidIsAnti = 21,
};

// GetModuleProp ids and the interface-layout answer the wrapper accepts.
enum : PROPID {
    kModulePropInterfaceType = 0,
    kModulePropVersion = 1,
};
const UInt32 kInterfaceTypeNoVirtualDestructor = 0;

namespace NExtract {
// Ask modes of IArchiveExtractCallback::GetStream and PrepareOperation.
enum : Int32 { kExtract = 0, kTest = 1, kSkip = 2, kReadExternal = 3 };
// Results of IArchiveExtractCallback::SetOperationResult.
enum : Int32 {
    kOK = 0,
    kUnsupportedMethod = 1,
    kDataError = 2,
    kCRCError = 3,
    kUnavailable = 4,
    kUnexpectedEnd = 5,
    kDataAfterEnd = 6,
    kIsNotArc = 7,
    kHeadersError = 8,
    kWrongPassword = 9,
};
} // namespace NExtract

namespace NUpdate {
// Results of IArchiveUpdateCallback::SetOperationResult.
enum : Int32 { kOK = 0, kError = 1 };
} // namespace NUpdate

// Seek origins of the stream interfaces.
enum : UInt32 { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// File properties that IStreamGetProps2 reports.
struct CStreamFileProps {
    UInt64 Size;
    UInt64 VolID;
    UInt64 FileID_Low;
    UInt64 FileID_High;
    UInt32 NumLinks;
    UInt32 Attrib;
    FILETIME CTime;
    FILETIME ATime;
    FILETIME MTime;
};

} // namespace SevenZip
