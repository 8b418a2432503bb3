/*
 * Checks the identity facts that the platform layer reports in Windows form: the adapter list from
 * GetAdaptersInfo, the machine properties answered through Win32WmiGetString, the kernel version,
 * random GUIDs, and language ids derived from locale names and locale variables. Each fact has a
 * setter that replaces its source: an adapter source, firmware file paths, a kernel release
 * string, a UI language override. Each test sets its source, checks the result and then resets the
 * source with nullptr, empty strings or 0, so later tests see the system again.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinAdapters.h>
#include <WinGuid.h>
#include <WinLocale.h>
#include <WinMachine.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(WinAdapters, ListsAdaptersInsideTheCallersBuffer)
{
    // The three facts differ only where a field is set below. The rest keep their defaults, which
    // the checks show come out as an Ethernet type and the address 0.0.0.0.
    std::vector<Win32AdapterFact> facts(3);
    for (int i = 0; i < 3; ++i) {
        facts[i].name = "eth" + std::to_string(i);
        facts[i].address = {1, 2, 3, 4, 5, static_cast<BYTE>(i)};
        facts[i].index = static_cast<DWORD>(i + 2);
    }
    facts[1].type = IF_TYPE_IEEE80211;
    facts[2].ipv4 = "192.168.1.7";
    facts[2].mask = "255.255.255.0";
    // The lambda captures facts by value, so the source stays valid after this test's vector is
    // gone.
    Win32SetAdapterSource([facts] { return facts; });

    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<unsigned char> buffer(size);
    // Room for one entry is too little for three, so the call fails and sets size to what all
    // three need: 3 * sizeof(IP_ADAPTER_INFO).
    ASSERT_EQ(ERROR_BUFFER_OVERFLOW, GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size));
    EXPECT_EQ(3 * sizeof(IP_ADAPTER_INFO), size);
    // Filling the buffer with 0xCC means a walk that stopped at a null Next can only have come
    // from the list that was written.
    buffer.assign(size, 0xCC);
    ASSERT_EQ(ERROR_SUCCESS, GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size));

    std::vector<std::string> names;
    // Every Next pointer must point inside the caller's buffer, so the list is laid out there
    // without any separate allocation.
    for (auto* a = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); a; a = a->Next) {
        ASSERT_GE(reinterpret_cast<unsigned char*>(a), buffer.data());
        ASSERT_LT(reinterpret_cast<unsigned char*>(a), buffer.data() + buffer.size());
        names.push_back(a->AdapterName);
    }
    EXPECT_EQ((std::vector<std::string>{"eth0", "eth1", "eth2"}), names);
    auto* list = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data());
    EXPECT_EQ(MIB_IF_TYPE_ETHERNET, list[0].Type);
    EXPECT_EQ(IF_TYPE_IEEE80211, list[1].Type);
    EXPECT_EQ(6u, list[2].AddressLength);
    EXPECT_EQ(2, list[2].Address[5]);
    // Index was set to i + 2, so the third adapter's index is 4.
    EXPECT_EQ(4u, list[2].Index);
    EXPECT_STREQ("192.168.1.7", list[2].IpAddressList.IpAddress.String);
    EXPECT_STREQ("0.0.0.0", list[0].IpAddressList.IpAddress.String);

    Win32SetAdapterSource([] { return std::vector<Win32AdapterFact>(); });
    // An empty source gives ERROR_NO_DATA rather than an empty list.
    EXPECT_EQ(ERROR_NO_DATA, GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size));
    Win32SetAdapterSource(nullptr);
}

TEST(WinAdapters, SystemListHasNoLoopbackAndRealAddressLengths)
{
    // Only checks properties of whatever adapters the machine has, so it holds on any host: no
    // loopback and no hardware address longer than the Windows field.
    for (const Win32AdapterFact& fact : Win32SystemAdapters()) {
        EXPECT_NE("lo", fact.name);
        EXPECT_NE(MIB_IF_TYPE_LOOPBACK, fact.type);
        EXPECT_LE(fact.address.size(), static_cast<size_t>(MAX_ADAPTER_ADDRESS_LENGTH));
    }
}

TEST(WinMachine, AnswersOnlyTheTwoFirmwareProperties)
{
    std::wstring value = L"untouched";
    // Only the two firmware properties have answers. Other classes give WBEM_E_NOT_FOUND and leave
    // the output untouched.
    EXPECT_EQ(WBEM_E_NOT_FOUND, Win32WmiGetString(L"Win32_Processor", L"ProcessorId", value));
    EXPECT_EQ(WBEM_E_NOT_FOUND, Win32WmiGetString(L"Win32_BaseBoard", L"Product", value));
    EXPECT_EQ(L"untouched", value);
    // With both firmware files missing, the UUID also gives WBEM_E_NOT_FOUND.
    Win32SetFirmwareFiles("/nonexistent-dmi", "/nonexistent-machine-id");
    EXPECT_EQ(WBEM_E_NOT_FOUND, Win32WmiGetString(L"Win32_ComputerSystemProduct", L"UUID", value));
    Win32SetFirmwareFiles("", "");
}

TEST(WinMachine, KernelVersionTakesTheFirstFourNumbersOfTheRelease)
{
    struct Case {
        const char* release;
        DWORD parts[4];
        bool ok;
    };
    // At most four numbers are read, in order, and missing parts become 0. "99999999.1" shows that
    // an oversized number is clamped to 0xFFFF. A release with no digits fails.
    const Case cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0, 18}, true}, {"5.15.153.1-microsoft-standard-WSL2", {5, 15, 153, 1}, true},
        {"4.19", {4, 19, 0, 0}, true},           {"99999999.1", {0xFFFF, 1, 0, 0}, true},
        {"no digits", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Win32SetKernelRelease(c.release);
        // The 7s make it visible when a part is not written.
        DWORD p[4] = {7, 7, 7, 7};
        EXPECT_EQ(c.ok, Win32GetKernelVersion(&p[0], &p[1], &p[2], &p[3]) != FALSE) << c.release;
        if (c.ok) {
            EXPECT_EQ(0, std::memcmp(c.parts, p, sizeof(p))) << c.release;
        }
    }
    // An empty release goes back to the running kernel, whose major number is above 0. Null
    // pointers for the other parts are allowed.
    Win32SetKernelRelease("");
    DWORD major = 0;
    EXPECT_TRUE(Win32GetKernelVersion(&major, nullptr, nullptr, nullptr));
    EXPECT_GT(major, 0u);
}

TEST(WinGuid, GuidsAreRandomVersionFour)
{
    GUID a = {}, b = {};
    ASSERT_EQ(S_OK, CoCreateGuid(&a));
    ASSERT_EQ(S_OK, CoCreateGuid(&b));
    EXPECT_NE(0, std::memcmp(&a, &b, sizeof(GUID)));
    // The top nibble of Data3 is the version (4). The top two bits of Data4[0] are 10, the
    // standard variant.
    EXPECT_EQ(0x4000, a.Data3 & 0xF000);
    EXPECT_EQ(0x80, a.Data4[0] & 0xC0);
    EXPECT_EQ(E_INVALIDARG, CoCreateGuid(nullptr));
}

TEST(WinLocale, LocaleNamesGiveWindowsLanguageIds)
{
    // A language with an unknown or missing region falls back to that language's default: en gives
    // 0x0409, zh gives 0x0804, de_XX gives 0x0407. C, POSIX, unknown languages and the empty name
    // all give 0x0409. Encodings and @ modifiers are ignored.
    const std::pair<const char*, LANGID> cases[] = {
        {"en_GB.UTF-8", 0x0809}, {"en_US.UTF-8", 0x0409},
        {"en", 0x0409},          {"ja_JP.UTF-8", 0x0411},
        {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404},
        {"zh_HK.UTF-8", 0x0C04}, {"zh", 0x0804},
        {"ko_KR.UTF-8", 0x0412}, {"vi_VN", 0x042A},
        {"pt_PT.UTF-8", 0x0816}, {"pt_BR", 0x0416},
        {"de_AT@euro", 0x0C07},  {"fr_FR.ISO-8859-1", 0x040C},
        {"C", 0x0409},           {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},     {"xx_YY", 0x0409},
        {"de_XX", 0x0407},       {"", 0x0409},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, Win32LanguageIdFromLocale(c.first)) << c.first;
}

TEST(WinLocale, UiLanguageFollowsTheMessagesLocale)
{
    // All three variables are saved and cleared first, so the host's locale cannot change the
    // results. They are put back at the end.
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        unsetenv(names[i]);
    }
    // Each variable set next outranks the ones before it: LANG, then LC_MESSAGES, then LC_ALL.
    setenv("LANG", "ko_KR.UTF-8", 1);
    EXPECT_EQ(0x0412, GetUserDefaultUILanguage());
    setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
    EXPECT_EQ(0x0404, GetUserDefaultUILanguage());
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(0x0809, GetUserDefaultUILanguage());
    // The override wins over every variable, and 0 removes it.
    Win32SetUiLanguageOverride(0x042A);
    EXPECT_EQ(0x042A, GetUserDefaultUILanguage());
    Win32SetUiLanguageOverride(0);
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace
