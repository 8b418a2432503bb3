/*
 * Builds the library's interface and class ids as constants and compares ids byte by byte;
 * MakeInterfaceId fills in the two bytes that vary in the shared pattern.
 */
#pragma once
#include <cstring>
#include "Win32.h"

namespace SevenZip {

// The library's interface ids all read {23170F69-40C1-278A-0000-00gg00ii0000}.
constexpr GUID MakeInterfaceId(uint8_t group, uint8_t id)
{
    // group goes into Data4[3] and id into Data4[5]; for example, MakeInterfaceId(0x06, 0x60)
    // gives 23170F69-40C1-278A-0000-000600600000.
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

// True when both ids hold the same 16 bytes.
inline bool IsSameId(const GUID& a, const GUID& b)
{
    // A GUID is 16 bytes with no padding (4 + 2 + 2 + 8), so memcmp compares exactly the id.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// IUnknown's id lies outside the library's pattern, so it is written out in full.
constexpr GUID IID_IUnknown = {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Groups follow the names: 0x00 progress, 0x03 streams, 0x05 passwords, 0x06 archive objects and
// their callbacks.
constexpr GUID IID_IProgress = MakeInterfaceId(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = MakeInterfaceId(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = MakeInterfaceId(0x03, 0x02);
constexpr GUID IID_IInStream = MakeInterfaceId(0x03, 0x03);
constexpr GUID IID_IOutStream = MakeInterfaceId(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = MakeInterfaceId(0x03, 0x06);
constexpr GUID IID_IStreamGetProps = MakeInterfaceId(0x03, 0x08);
constexpr GUID IID_IStreamGetProps2 = MakeInterfaceId(0x03, 0x09);
constexpr GUID IID_ICryptoGetTextPassword = MakeInterfaceId(0x05, 0x10);
constexpr GUID IID_ICryptoGetTextPassword2 = MakeInterfaceId(0x05, 0x11);
constexpr GUID IID_ISetProperties = MakeInterfaceId(0x06, 0x03);
constexpr GUID IID_IArchiveOpenCallback = MakeInterfaceId(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = MakeInterfaceId(0x06, 0x20);
constexpr GUID IID_IInArchive = MakeInterfaceId(0x06, 0x60);
constexpr GUID IID_IArchiveUpdateCallback = MakeInterfaceId(0x06, 0x80);
constexpr GUID IID_IArchiveUpdateCallback2 = MakeInterfaceId(0x06, 0x82);
constexpr GUID IID_IOutArchive = MakeInterfaceId(0x06, 0xA0);

// Class id of the 7z format handler: 23170F69-40C1-278A-1000-000110070000.
constexpr GUID CLSID_Format7z = {0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

} // namespace SevenZip
