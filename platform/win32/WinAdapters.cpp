/*
 * Emulates IP Helper's GetAdaptersInfo on Linux. Win32SystemAdapters reads getifaddrs in two
 * passes: link-layer entries become adapters, then each adapter takes the first IPv4 address and
 * mask whose entry has its name. GetAdaptersInfo takes the adapter list from a test-installed
 * source when there is one, otherwise from the system, and packs it into the caller's buffer as an
 * array chained through Next. The source is a process-wide function guarded by g_sourceLock.
 */
#include "WinAdapters.h"
#include "WinError.h"
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>

namespace {

std::mutex g_sourceLock;
std::function<std::vector<Win32AdapterFact>()>& Source()
{
    // Allocated and never freed, so it stays usable during static destruction.
    static auto* source = new std::function<std::vector<Win32AdapterFact>()>;
    return *source;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

UINT TypeOf(const std::string& name, unsigned short hardwareType)
{
    // Maps the link's ARP hardware type to the IF type constants.
    switch (hardwareType) {
    case ARPHRD_ETHER:
        // Wireless cards present themselves as Ethernet; sysfs tells them apart.
        if (Exists("/sys/class/net/" + name + "/wireless") || Exists("/sys/class/net/" + name + "/phy80211"))
            return IF_TYPE_IEEE80211;
        return MIB_IF_TYPE_ETHERNET;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return IF_TYPE_IEEE80211;
    case ARPHRD_PPP:
        return MIB_IF_TYPE_PPP;
    case ARPHRD_LOOPBACK:
        return MIB_IF_TYPE_LOOPBACK;
    default:
        return MIB_IF_TYPE_OTHER;
    }
}

// Zero-fills, then copies at most size - 1 bytes, so the result is always NUL-terminated and
// longer text is cut.
void CopyText(char* out, size_t size, const std::string& text)
{
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

} // namespace

std::vector<Win32AdapterFact> Win32SystemAdapters()
{
    std::vector<Win32AdapterFact> adapters;
    ifaddrs* list = nullptr;
    // On failure the list is empty, which GetAdaptersInfo reports as ERROR_NO_DATA.
    if (getifaddrs(&list) != 0) return adapters;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs lists an interface's link entry and its address entries separately; this
        // first pass keeps only the AF_PACKET ones.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        auto* link = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
        Win32AdapterFact fact;
        fact.name = a->ifa_name;
        fact.type = TypeOf(fact.name, link->sll_hatype);
        if (fact.type == MIB_IF_TYPE_LOOPBACK) continue;
        fact.index = static_cast<DWORD>(link->sll_ifindex);
        // Hardware addresses longer than 8 bytes are clipped.
        size_t length = std::min<size_t>(link->sll_halen, MAX_ADAPTER_ADDRESS_LENGTH);
        fact.address.assign(link->sll_addr, link->sll_addr + length);
        adapters.push_back(fact);
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        for (auto& fact : adapters) {
            // Only the first IPv4 entry of an interface is kept; a later one finds ipv4 already
            // set.
            if (fact.name != a->ifa_name || !fact.ipv4.empty()) continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof(text));
            fact.ipv4 = text;
            if (a->ifa_netmask) {
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr, text, sizeof(text));
                fact.mask = text;
            }
        }
    }
    freeifaddrs(list);
    return adapters;
}

void Win32SetAdapterSource(std::function<std::vector<Win32AdapterFact>()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceLock);
    Source() = std::move(source);
}

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size)
{
    if (!size) return ERROR_INVALID_PARAMETER;
    std::vector<Win32AdapterFact> adapters;
    {
        std::lock_guard<std::mutex> lock(g_sourceLock);
        // The source runs while the lock is held, so a concurrent Win32SetAdapterSource waits
        // until the call returns.
        adapters = Source() ? Source()() : Win32SystemAdapters();
    }
    if (adapters.empty()) return ERROR_NO_DATA;
    // One IP_ADAPTER_INFO per adapter; three adapters need 3 * sizeof(IP_ADAPTER_INFO). A null
    // buffer is the way to ask for this size.
    ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
    if (!buffer || *size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(buffer, 0, needed);
    for (size_t i = 0; i < adapters.size(); ++i) {
        const Win32AdapterFact& fact = adapters[i];
        IP_ADAPTER_INFO& info = buffer[i];
        // Next points into the caller's buffer, so the chain is valid only while that buffer stays
        // where it is; the last entry's Next is null.
        info.Next = i + 1 < adapters.size() ? &buffer[i + 1] : nullptr;
        info.ComboIndex = fact.index;
        info.Index = fact.index;
        CopyText(info.AdapterName, sizeof(info.AdapterName), fact.name);
        CopyText(info.Description, sizeof(info.Description), fact.name);
        info.AddressLength = static_cast<UINT>(std::min<size_t>(fact.address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
        std::memcpy(info.Address, fact.address.data(), info.AddressLength);
        info.Type = fact.type;
        CopyText(info.IpAddressList.IpAddress.String, sizeof(info.IpAddressList.IpAddress.String),
                 fact.ipv4.empty() ? "0.0.0.0" : fact.ipv4);
        CopyText(info.IpAddressList.IpMask.String, sizeof(info.IpAddressList.IpMask.String),
                 fact.mask.empty() ? "0.0.0.0" : fact.mask);
    }
    return ERROR_SUCCESS;
}
