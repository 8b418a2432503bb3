#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "NetworkState.h"
#include "WinAdapters.h"

namespace {

Win32AdapterFact Adapter(const char* name, const char* ipv4)
{
    Win32AdapterFact fact;
    fact.name = name;
    fact.address = {0x02, 0, 0, 0, 0, 0x07};
    fact.ipv4 = ipv4;
    return fact;
}

struct NetworkCase {
    const char* name;
    std::vector<Win32AdapterFact> adapters;
    bool connected;
};

} // namespace

TEST(NetworkState, ConnectedWhenSomeAdapterHoldsAnAddress)
{
    const NetworkCase cases[] = {
        {"no adapter", {}, false},
        {"adapter without address", {Adapter("eth0", "")}, false},
        {"adapter with the empty address", {Adapter("eth0", "0.0.0.0")}, false},
        {"one addressed adapter", {Adapter("eth0", "10.1.2.3")}, true},
        {"second adapter addressed", {Adapter("eth0", ""), Adapter("wlan0", "192.168.1.5")}, true},
    };
    for (const NetworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Win32AdapterFact> adapters = c.adapters;
        // The lambda captures its own copy of the case's adapters, so what it returns does not
        // depend on the loop variable that moves on to the next case.
        Win32SetAdapterSource([adapters] { return adapters; });
        EXPECT_EQ(IsNetworkConnected(), c.connected);
    }
    // Leaves the source set to nullptr rather than to the last case's list, so the next test does
    // not start with these adapters.
    Win32SetAdapterSource(nullptr);
}
