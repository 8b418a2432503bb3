/*
 * Checks InternetGetConnectedState against route and interface files written into a temporary
 * folder that is handed to the platform layer in place of the system's network state. The fixture
 * creates the folder, points the platform layer at its proc and sys subfolders, and on teardown
 * resets both folders and any connected-state hook before deleting the folder. Each route case
 * rewrites the files from nothing and expects a connection only when a default route that is up
 * sits on a non-loopback interface whose own flags mark it up.
 */
#include <gtest/gtest.h>
#include <WinInternet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The title line of the IPv4 route file, which the reader must skip. The case strings hold only
// the lines that follow it.
const char kRouteTitles[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// An all-zero 128-bit IPv6 address in hex, used for the default destination and the next hop.
const std::string kZero32(32, '0');

// /proc/net and /sys/class/net in a temporary folder.
class WinInternetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/wininternet-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_root = pattern;
        std::filesystem::create_directories(m_root + "/proc");
        std::filesystem::create_directories(m_root + "/sys");
        // Interface flags are then read from sys/<name>/flags, as Interface writes them.
        Win32SetNetworkStateFolders(m_root + "/proc", m_root + "/sys");
    }
    void TearDown() override
    {
        Win32SetNetworkStateFolders("", "");
        Win32SetConnectedStateHook(nullptr);
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(m_root + "/" + path).parent_path());
        std::ofstream(m_root + "/" + path) << text;
    }
    // Flags are written as hex text with a newline, as the kernel shows them.
    void Interface(const std::string& name, const std::string& flags) { Write("sys/" + name + "/flags", flags + "\n"); }

    std::string m_root;
};

struct RouteCase {
    const char* name;
    std::string route;     // lines after the titles
    std::string ipv6Route; // whole file
    const char* ethFlags;  // eth0's flags, "" for no such interface
    bool connected;
};

TEST_F(WinInternetTest, ConnectedOnlyWithAnUpInterfaceThatCarriesADefaultRoute)
{
    // Interface flags 0x1003 have the up bit (0x1) set and 0x1002 does not. In the route lines,
    // destination 0 with mask 0 is the default route, and route flags need their up bit: 0003
    // counts, while 0002 and the local-network route (flags 0001, nonzero mask) do not. The IPv6
    // unreachable entry has the low flag bit clear and sits on lo.
    const RouteCase cases[] = {
        {"ipv4 default on an up interface", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "",
         "0x1003", true},
        {"ipv4 default on a down interface", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "",
         "0x1002", false},
        {"only a local network route", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", "0x1003",
         false},
        {"default route that is not up", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "", "0x1003",
         false},
        {"default route on the loopback", "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "", "0x1003",
         false},
        {"ipv6 default on an up interface", "",
         kZero32 + " 00 " + kZero32 + " 00 fd000000000000000000000000000001 00000400 00000003 00000000 00000003 eth0\n",
         "0x1003", true},
        {"ipv6 unreachable default", "",
         kZero32 + " 00 " + kZero32 + " 00 " + kZero32 + " ffffffff 00000001 00000000 00200200 lo\n", "0x1003", false},
        {"default route on an interface without flags", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         "", "", false},
        {"no route files", "", "", "0x1003", false},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are removed on each pass, so no file from an earlier case leaks into the
        // next.
        std::filesystem::remove_all(m_root + "/proc");
        std::filesystem::remove_all(m_root + "/sys");
        if (!c.route.empty()) Write("proc/route", kRouteTitles + c.route);
        if (!c.ipv6Route.empty()) Write("proc/ipv6_route", c.ipv6Route);
        // lo is always present with flags 0x9, so only eth0's entry decides the interface cases.
        Interface("lo", "0x9");
        if (*c.ethFlags) Interface("eth0", c.ethFlags);
        // 0xFFFF shows that flags are overwritten even when the answer is not connected.
        DWORD flags = 0xFFFF;
        EXPECT_EQ(c.connected ? TRUE : FALSE, InternetGetConnectedState(&flags, 0));
        EXPECT_EQ(c.connected ? INTERNET_CONNECTION_LAN : 0u, flags);
        // The flags pointer may be null. The answer is the same.
        EXPECT_EQ(c.connected ? TRUE : FALSE, InternetGetConnectedState(nullptr, 0));
    }
}

TEST_F(WinInternetTest, HookAnswersInsteadOfTheSystem)
{
    // The hook's answer and flags are returned as they are, even though the files below would give
    // a connection.
    Win32SetConnectedStateHook([](LPDWORD flags) {
        if (flags) *flags = INTERNET_CONNECTION_OFFLINE;
        return FALSE;
    });
    Write("proc/route", std::string(kRouteTitles) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    Interface("eth0", "0x1003");
    DWORD flags = 0;
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(INTERNET_CONNECTION_OFFLINE, flags);
    // Removing the hook brings back the file-based answer.
    Win32SetConnectedStateHook(nullptr);
    EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
}

} // namespace
