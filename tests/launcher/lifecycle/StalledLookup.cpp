/*
 * Puts a test-controlled hold on name lookups: the replaced getaddrinfo records each name under
 * the stall domain, counts it as hanging and blocks until g_released turns true, then fails with
 * EAI_NONAME. Any other name is passed to the next getaddrinfo. All shared state is guarded by
 * g_lock and signalled through g_changed.
 */
#include "StalledLookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
// Starts true, so no lookup hangs before the first HoldStalledLookups.
bool g_released = true;
int g_hanging = 0;
std::set<std::string> g_reached;

// Matches the domain itself or a name ending in '.' plus the domain: "row3.stall-lookup.test"
// matches, "xstall-lookup.test" does not.
bool UnderDomain(const char* name)
{
    if (!name) return false;
    const std::string host(name);
    const std::string domain = stalledlookup::kStalledLookupDomain;
    if (host == domain) return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

using GetAddrInfoFn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

GetAddrInfoFn NextGetAddrInfo()
{
    // Looked up once; a null result makes every other lookup fail with EAI_SYSTEM.
    static const GetAddrInfoFn next = reinterpret_cast<GetAddrInfoFn>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

} // namespace

// Exported from the program, so that libcurl binds to it rather than to the C library's.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* name, const char* service,
                                                                  const addrinfo* hints, addrinfo** result)
{
    if (UnderDomain(name)) {
        std::unique_lock<std::mutex> hold(g_lock);
        g_reached.insert(name);
        ++g_hanging;
        g_changed.notify_all();
        // Releases g_lock while waiting; the predicate guards against spurious wakeups.
        g_changed.wait(hold, [] { return g_released; });
        --g_hanging;
        g_changed.notify_all();
        return EAI_NONAME;
    }
    const GetAddrInfoFn next = NextGetAddrInfo();
    return next ? next(name, service, hints, result) : EAI_SYSTEM;
}

namespace stalledlookup {

void HoldStalledLookups()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_released = false;
    g_reached.clear();
}

bool ReleaseStalledLookups(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_released = true;
    g_changed.notify_all();
    // Returns false if any lookup still hangs after timeoutMs; with 0 it only checks once.
    return g_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [] { return g_hanging == 0; });
}

bool LookupReachedHold(const std::string& host)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_reached.count(host) != 0;
}

int HangingLookups()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_hanging;
}

} // namespace stalledlookup
