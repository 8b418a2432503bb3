#pragma once
#include <functional>
#include <string>
#include "WinTypes.h"

// WinINet's connectivity query. On Linux the machine counts as connected when an
// interface other than the loopback is up and carries a default route (IPv4 or IPv6).

#define INTERNET_CONNECTION_MODEM 0x01u
#define INTERNET_CONNECTION_LAN 0x02u
#define INTERNET_CONNECTION_PROXY 0x04u
#define INTERNET_CONNECTION_OFFLINE 0x20u
#define INTERNET_CONNECTION_CONFIGURED 0x40u

// TRUE when connected, with INTERNET_CONNECTION_LAN in *flags; FALSE with *flags 0
// otherwise. flags may be null; reserved must be 0. Any thread.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);

// Answers InternetGetConnectedState instead of the system (tests); null restores it.
void Win32SetConnectedStateHook(std::function<BOOL(LPDWORD flags)> hook);
// Reads the routes from procNetFolder ("route", "ipv6_route") and the interface flags
// from sysClassNetFolder ("<name>/flags") instead of /proc/net and /sys/class/net
// (tests); empty texts restore them.
void Win32SetNetworkStateFolders(const std::string& procNetFolder, const std::string& sysClassNetFolder);
