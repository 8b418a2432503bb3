/*
 * Tests the device identity readers by swapping each system source for a fake before calling them:
 * the adapter list, the CPUID function, the firmware and machine-id file paths, and the kernel
 * release string. The fixture's Adapters helper installs a fake adapter list, and its Write helper
 * creates files inside a sandbox directory. TearDown clears every hook so one test's fakes never
 * reach the next. Each test then checks the formatted text the readers return, including their
 * fallbacks when the preferred source is missing or unusable.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinAdapters.h>
#include <WinIntrin.h>
#include <WinMachine.h>
#include <filesystem>
#include <fstream>
#include <set>
#include "Sandbox.h"
#include "identity/DeviceIdentity.h"

namespace {

// Builds an adapter record with only the name, interface type and address set, which are the only
// fields these tests fill in.
Win32AdapterFact Adapter(const std::string& name, UINT type, std::vector<BYTE> address)
{
    Win32AdapterFact fact;
    fact.name = name;
    fact.type = type;
    fact.address = std::move(address);
    return fact;
}

class DeviceIdentity : public ::testing::Test {
protected:
    void TearDown() override
    {
        Win32SetAdapterSource(nullptr);
        Win32SetCpuidSource(nullptr);
        Win32SetFirmwareFiles("", "");
        Win32SetKernelRelease("");
    }
    void Adapters(std::vector<Win32AdapterFact> adapters)
    {
        // The lambda captures the list by value, so the installed source keeps returning it after
        // the argument is gone.
        Win32SetAdapterSource([adapters] { return adapters; });
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // Creates any missing parent directories, then overwrites the file, which lets a test
        // replace a file it wrote earlier; returns the full path for passing to the hooks.
        std::string path = m_sandbox.Root() + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }

    CSandbox m_sandbox;
};

bool IsUpperHex(const std::string& text)
{
    // An empty string counts as upper hex; lowercase hex letters fail.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

TEST_F(DeviceIdentity, MacAddressIsTheFirstEthernetAdapterWithAnAddress)
{
    // The cases cover the skipping rules. Wireless and PPP adapters never count. An all-zero
    // Ethernet address is passed over when a later one has a real address, yet when every Ethernet
    // address is zero it is still returned as twelve zeros. No qualifying adapter gives an empty
    // string.
    const std::vector<BYTE> zero(6, 0), physical = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    const std::vector<BYTE> wireless = {0xa4, 0x5e, 0x60, 0x01, 0x02, 0x03};
    struct Case {
        const char* what;
        std::vector<Win32AdapterFact> adapters;
        std::wstring expected;
    };
    const Case cases[] = {
        {"wireless only", {Adapter("wlan0", IF_TYPE_IEEE80211, wireless)}, L""},
        {"zero virtual first",
         {Adapter("vEthernet", MIB_IF_TYPE_ETHERNET, zero), Adapter("eth0", MIB_IF_TYPE_ETHERNET, physical)},
         L"001A2B3C4D5E"},
        {"wireless and ppp skipped",
         {Adapter("wlan0", IF_TYPE_IEEE80211, wireless), Adapter("ppp0", MIB_IF_TYPE_PPP, wireless),
          Adapter("eth1", MIB_IF_TYPE_ETHERNET, physical)},
         L"001A2B3C4D5E"},
        {"all zero",
         {Adapter("a", MIB_IF_TYPE_ETHERNET, zero), Adapter("b", MIB_IF_TYPE_ETHERNET, zero)},
         L"000000000000"},
        {"none", {}, L""},
    };
    for (const Case& c : cases) {
        Adapters(c.adapters);
        EXPECT_EQ(c.expected, GetMacAddress()) << c.what;
    }
}

TEST_F(DeviceIdentity, MacAddressFindsAnAdapterBeyondTheFirstBuffer)
{
    std::vector<Win32AdapterFact> adapters;
    // Six wireless adapters come before the only Ethernet one, so the lookup must go past all of
    // them; its six bytes come back as twelve uppercase hex digits.
    for (int i = 0; i < 6; ++i)
        adapters.push_back(Adapter("wlan" + std::to_string(i), IF_TYPE_IEEE80211, {1, 2, 3, 4, 5, 6}));
    adapters.push_back(Adapter("eth9", MIB_IF_TYPE_ETHERNET, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x01}));
    Adapters(adapters);
    EXPECT_EQ(L"DEADBEEF0001", GetMacAddress());
}

TEST_F(DeviceIdentity, FirmwareFactsComeFromTheDmiTablesWithAFallbackForTheUuid)
{
    std::string dmi = m_sandbox.Root() + "/dmi";
    // Leading spaces and the trailing newline must be trimmed from the serial.
    Write("dmi/board_serial", "  BSN-12345\n");
    Write("dmi/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3232\n");
    std::string machineId = Write("machine-id", "0123456789abcdef0123456789abcdef\n");
    Win32SetFirmwareFiles(dmi, machineId);
    EXPECT_EQ(L"BSN-12345", GetBaseBoardSerial());
    // The product UUID keeps its dashes but is uppercased, and repeated calls must give the same
    // value.
    EXPECT_EQ(L"4C4C4544-0042-3510-8052-B4C04F4E3232", GetSystemUuid());
    EXPECT_EQ(GetSystemUuid(), GetSystemUuid());

    std::filesystem::remove(dmi + "/product_uuid");
    std::filesystem::remove(dmi + "/board_serial");
    EXPECT_EQ(L"", GetBaseBoardSerial());
    // With product_uuid gone, the 32 machine-id characters become the UUID, split 8-4-4-4-12 and
    // uppercased: 0123456789abcdef0123456789abcdef gives 01234567-89AB-CDEF-0123-456789ABCDEF.
    EXPECT_EQ(L"01234567-89AB-CDEF-0123-456789ABCDEF", GetSystemUuid());

    // A machine-id that is not hex digits gives an empty UUID rather than a malformed one.
    Write("machine-id", "not an id\n");
    EXPECT_EQ(L"", GetSystemUuid());
}

TEST_F(DeviceIdentity, CpuIdIsLeafOneWithTheFeatureFlagsFirst)
{
    int askedLeaf = -1, askedSub = -1;
    // The fake records which leaf and subleaf were asked for and fills all four registers.
    Win32SetCpuidSource([&](int info[4], int leaf, int subleaf) {
        askedLeaf = leaf;
        askedSub = subleaf;
        info[0] = 0x000906EA;
        info[1] = 0x01020304;
        info[2] = 0x7FFAFBFF;
        // The value is above INT_MAX, so it is written as unsigned and cast.
        info[3] = static_cast<int>(0xBFEBFBFFu);
    });
    // Only the fourth and first registers are used, in that order, each as eight uppercase hex
    // digits: 0xBFEBFBFF then 0x000906EA; the other two are ignored.
    EXPECT_EQ(L"BFEBFBFF000906EA", GetCpuId());
    EXPECT_EQ(1, askedLeaf);
    EXPECT_EQ(0, askedSub);

    // With the hook cleared the real CPUID runs, so only the length and character set of the
    // result can be checked.
    Win32SetCpuidSource(nullptr);
    std::wstring real = GetCpuId();
    EXPECT_EQ(16u, real.size());
    EXPECT_TRUE(IsUpperHex(std::string(real.begin(), real.end())));
}

TEST_F(DeviceIdentity, OsVersionHasFourNumbers)
{
    // Numbers in the release are taken in order, skipping the text between them, and padded with
    // zeros to four, so 5.15.0 becomes 5.15.0.0.
    Win32SetKernelRelease("6.1.0-18-amd64");
    EXPECT_EQ(L"6.1.0.18", GetOsVersion());
    Win32SetKernelRelease("5.15.0");
    EXPECT_EQ(L"5.15.0.0", GetOsVersion());
    // An empty release must still yield some version.
    Win32SetKernelRelease("");
    EXPECT_FALSE(GetOsVersion().empty());
}

TEST_F(DeviceIdentity, GuidStringsAreUpperHexAndNeverRepeat)
{
    std::set<std::string> seen;
    // Each of 2000 GUIDs must be 32 uppercase hex characters with no dashes, and the set size
    // proves no two were equal.
    for (int i = 0; i < 2000; ++i) {
        std::string guid = CreateGuidString();
        ASSERT_EQ(32u, guid.size());
        ASSERT_TRUE(IsUpperHex(guid)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(2000u, seen.size());
}

} // namespace
