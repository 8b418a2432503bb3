#include "NetworkState.h"

#include <cstring>
#include <vector>

#include "Win32.h"
#include "WinAdapters.h"

bool IsNetworkConnected()
{
    ULONG size = 0;
    // The sizing call, made with no buffer, must answer ERROR_BUFFER_OVERFLOW with a size; any
    // other answer, or a size of zero, counts as no network.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) {
        return false;
    }
    // The adapter list may grow between the two calls; one more try covers it.
    std::vector<unsigned char> buffer;
    DWORD error = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 2 && error == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, 0);
        error = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
    }
    if (error != ERROR_SUCCESS) {
        return false;
    }
    for (PIP_ADAPTER_INFO adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); adapter;
         adapter = adapter->Next) {
        const char* ip = adapter->IpAddressList.IpAddress.String;
        if (ip[0] != '\0' && std::strcmp(ip, "0.0.0.0") != 0) {
            return true;
        }
    }
    return false;
}
