/*
 * Decides whether the machine is online from the kernel's routing tables and the interface flags,
 * read as text files. InternetGetConnectedState copies the hook and both folder paths under
 * g_internetLock. It then either defers to the hook or checks each interface that has a default
 * route. The setters replace those shared values under the same lock, so a query already running
 * keeps the values it copied.
 */
#include "WinInternet.h"

#include <net/if.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace {

std::mutex g_internetLock;
std::function<BOOL(LPDWORD)> g_hook;
std::string g_procNet = "/proc/net";
std::string g_sysClassNet = "/sys/class/net";

// Interfaces with a default route: IPv4 destination 0 with the route up, IPv6 ::/0.
std::set<std::string> DefaultRouteInterfaces(const std::string& procNet)
{
    std::set<std::string> names;
    std::ifstream route(procNet + "/route");
    std::string line;
    // Only the IPv4 table starts with a line of titles; ipv6_route has none, so nothing is skipped
    // there. A file that is missing yields no lines and therefore no default route.
    std::getline(route, line); // the column titles
    while (std::getline(route, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        // A line that does not parse skips only that line. A flags field that is not hex gives 0
        // through strtoul, so the route counts as down.
        if (!(fields >> name >> destination >> gateway >> flags)) continue;
        const unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && (routeFlags & 0x1u)) names.insert(name);
    }
    std::ifstream route6(procNet + "/ipv6_route");
    while (std::getline(route6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, next, metric, refs, use, flags, name;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> next >> metric >> refs >> use >> flags >>
              name))
            continue;
        const unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        // The kernel lists unreachable defaults too (flag 0x200 on "lo").
        if (destination == std::string(32, '0') && prefix == "00" && (routeFlags & 0x1u) && !(routeFlags & 0x200u))
            names.insert(name);
    }
    return names;
}

bool InterfaceUp(const std::string& sysClassNet, const std::string& name)
{
    std::ifstream file(sysClassNet + "/" + name + "/flags");
    std::string text;
    if (!(file >> text)) return false;
    const unsigned long flags = std::strtoul(text.c_str(), nullptr, 16);
    // The flags file holds hex text such as "0x1003", and strtoul with base 16 accepts the 0x
    // prefix. 0x1003 has IFF_UP (0x1) and lacks IFF_LOOPBACK (0x8), so the interface counts as up.
    return (flags & IFF_UP) && !(flags & IFF_LOOPBACK);
}

} // namespace

BOOL InternetGetConnectedState(LPDWORD flags, DWORD)
{
    std::function<BOOL(LPDWORD)> hook;
    std::string procNet, sysClassNet;
    {
        std::lock_guard<std::mutex> hold(g_internetLock);
        hook = g_hook;
        procNet = g_procNet;
        sysClassNet = g_sysClassNet;
    }
    // When a hook is set it alone answers, and *flags is changed only if the hook writes it.
    if (hook) return hook(flags);
    bool connected = false;
    for (const std::string& name : DefaultRouteInterfaces(procNet)) {
        // "lo" is excluded by name here, and any other loopback is excluded by its IFF_LOOPBACK
        // flag in InterfaceUp.
        if (name != "lo" && InterfaceUp(sysClassNet, name)) {
            connected = true;
            break;
        }
    }
    if (flags) *flags = connected ? INTERNET_CONNECTION_LAN : 0;
    return connected ? TRUE : FALSE;
}

void Win32SetConnectedStateHook(std::function<BOOL(LPDWORD flags)> hook)
{
    std::lock_guard<std::mutex> hold(g_internetLock);
    g_hook = std::move(hook);
}

void Win32SetNetworkStateFolders(const std::string& procNetFolder, const std::string& sysClassNetFolder)
{
    std::lock_guard<std::mutex> hold(g_internetLock);
    g_procNet = procNetFolder.empty() ? "/proc/net" : procNetFolder;
    g_sysClassNet = sysClassNetFolder.empty() ? "/sys/class/net" : sysClassNetFolder;
}
