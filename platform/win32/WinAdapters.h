#pragma once
#include <functional>
#include <string>
#include <vector>
#include "WinTypes.h"

// The network adapters as IP Helper's GetAdaptersInfo lists them, from getifaddrs:
// every interface with a hardware address but the loopback, in the system's order.

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MIB_IF_TYPE_OTHER 1u
#define MIB_IF_TYPE_ETHERNET 6u
#define MIB_IF_TYPE_PPP 23u
#define MIB_IF_TYPE_LOOPBACK 24u
#define IF_TYPE_IEEE80211 71u
#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232u
#endif

struct IP_ADDRESS_STRING {
    char String[16];
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING IpAddressList; // the first IPv4 address, "0.0.0.0" without one
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;
typedef ULONG* PULONG;

// Fills buffer (of *size bytes) with the adapter list, linked through Next inside the
// buffer. ERROR_BUFFER_OVERFLOW with the size needed in *size when it is too small,
// ERROR_NO_DATA when there is no adapter.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size);

// One adapter as the system reports it; a test may list its own.
struct Win32AdapterFact {
    std::string name;
    UINT type = MIB_IF_TYPE_ETHERNET;
    std::vector<BYTE> address;
    std::string ipv4; // "" when the adapter has none
    std::string mask;
    DWORD index = 0;
};
// Replaces the system's adapters for this process; an empty function restores them.
void Win32SetAdapterSource(std::function<std::vector<Win32AdapterFact>()> source);
// The adapters of the system itself, as getifaddrs reports them.
std::vector<Win32AdapterFact> Win32SystemAdapters();
