/*
 * Fills a GUID with 16 bytes from getrandom and then sets the version and variant bits, so every
 * result is a random version 4 GUID.
 */
#include "WinGuid.h"
#include <cerrno>
#include <cstring>
#include <sys/random.h>

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid) return E_INVALIDARG;
    unsigned char bytes[16];
    size_t done = 0;
    // getrandom may return fewer bytes than asked, or fail with EINTR; the loop retries until all
    // 16 bytes are filled and gives E_FAIL on any other error or a zero count.
    while (done < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + done, sizeof(bytes) - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return E_FAIL;
        done += static_cast<size_t>(n);
    }
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
    // Keeps the low 12 bits of Data3 and sets its top nibble to 4; the next line keeps 6 bits of
    // Data4[0] and sets its top two bits to binary 10.
    guid->Data3 = static_cast<uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
