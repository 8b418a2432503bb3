/*
 * Tests the ad-attribution helpers against the sandboxed registry: deleting only the click-id
 * value, building the signed launcher-action form without sending it, and deciding the
 * internet-cafe flag from the ad parameters value. IsPcInternetChannel makes its answer once per
 * process, so each internet-cafe case reruns this test program as a child with AD_TEST_CHILD set.
 * In the child, the AdChild environment prints the answer and whether a second call agreed, then
 * exits before any test runs.
 */
#include <gtest/gtest.h>
#include <Win32.h>
#include <WinRegistry.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include "CProgramSettings.h"
#include "ChildProcess.h"
#include "DigestUtil.h"
#include "Sandbox.h"
#include "events/AdAttribution.h"
#include "registry/CRegistry.h"

namespace {

const std::wstring kAdKey = L"SOFTWARE\\Yonder_VexaGameADInfo";

// A child run of this program that prints its internet-cafe answer (made once per process).
class AdChild : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Only the child run acts here; the parent goes on to run the tests normally.
        if (!std::getenv("AD_TEST_CHILD")) return;
        bool first = IsPcInternetChannel();
        // Prints PC= followed by the answer and then whether a second call agreed; for example,
        // PC=11 is a cafe answer that held.
        std::printf("\nPC=%d%d\n", first ? 1 : 0, IsPcInternetChannel() == first ? 1 : 0);
        std::fflush(stdout);
        // _exit skips the test run and the exit handlers, so only this output reaches the parent.
        _exit(0);
    }
};
// Registered during static initialization, so the environment's SetUp runs before any test in both
// the parent and the child.
const auto* g_adChild = ::testing::AddGlobalTestEnvironment(new AdChild);

std::string AdTestProgram()
{
    char buffer[4096];
    // readlink does not terminate the buffer, so the length it returns bounds the string; on
    // failure the result is empty.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

bool HasValue(const std::wstring& name)
{
    std::wstring value;
    DWORD type = 0;
    return CRegistry().ReadString(kAdKey, name, value, &type) == ERROR_SUCCESS;
}

TEST(AdAttribution, DeletingTheClickIdTouchesOnlyThatValue)
{
    CSandbox sandbox;
    EXPECT_EQ(L"19503_ClickId", kAdClickIdValueName);
    // With no key at all, the delete reports ERROR_FILE_NOT_FOUND, the same as when only the value
    // is missing.
    EXPECT_EQ(static_cast<long>(ERROR_FILE_NOT_FOUND), DeleteAdClickIdValue()); // no key
    CRegistry registry;
    ASSERT_EQ(ERROR_SUCCESS, registry.WriteString(kAdKey, L"other", L"kept"));
    EXPECT_EQ(static_cast<long>(ERROR_FILE_NOT_FOUND), DeleteAdClickIdValue()); // no value
    ASSERT_EQ(ERROR_SUCCESS, registry.WriteString(kAdKey, kAdClickIdValueName, L"click-1"));
    // Success returns 0 and leaves every other value of the key in place.
    EXPECT_EQ(0, DeleteAdClickIdValue());
    EXPECT_FALSE(HasValue(kAdClickIdValueName));
    EXPECT_TRUE(HasValue(L"other"));
}

TEST(AdAttribution, ActionReportIsSignedButNotSent)
{
    CSandbox sandbox;
    ASSERT_EQ(ERROR_SUCCESS,
              CRegistry().WriteString(L"SOFTWARE\\VEXAORVANE", L"UDID2", L"0123456789ABCDEF0123456789ABCDEF"));
    CProgramSettings::Instance().Set("request_sign_secret", "00112233445566778899aabbccddeeff");
    std::string form = BuildLauncherActionForm(L"d41d8cd98f00b204e9800998ecf8427e", L"start", 1709975045);
    CProgramSettings::Instance().Set("request_sign_secret", "");

    std::string sign;
    // Expected signature: the MD5 of action, ad info, version, game id, click id, timestamp, udid,
    // udid2 and secret joined in that order, where the empty fields add nothing.
    Md5Hex(std::string("start") + "" + "1.7.3.0" + "19503" + "" + "1709975045" + "d41d8cd98f00b204e9800998ecf8427e" +
               "0123456789ABCDEF0123456789ABCDEF" + "00112233445566778899aabbccddeeff",
           sign);
    EXPECT_EQ("action_type=start&ad_info=&downloader_version=1.7.3.0&game_id=19503&media_click_id=&timestamp=1709975045"
              "&udid=d41d8cd98f00b204e9800998ecf8427e&udid2=0123456789ABCDEF0123456789ABCDEF&sign=" +
                  sign,
              form);
    // With the secret cleared again, reporting still returns 0 and no media click id is stored.
    EXPECT_EQ(0, ReportLauncherAction(L"udid", L"start"));
    EXPECT_EQ("", GetMediaClickId());
}

TEST(AdAttribution, InternetCafeOnlyForTheTextOne)
{
    CSandbox sandbox;
    // 1001 opening brackets nest deeper than the reader goes, so parsing gives up and the flag is
    // false.
    const std::wstring deep(1001, L'[');
    struct Case {
        const wchar_t* params; // nullptr: no value
        const char* expected;
    };
    // Only the string "1" turns the flag on; a number, "0", non-JSON text, a missing value and
    // over-deep nesting all give false, with both calls agreeing.
    const Case cases[] = {
        {L"{\"pc_internet_channel\":\"1\",\"x\":2}", "PC=11"},
        {L"{\"pc_internet_channel\":1}", "PC=01"},
        {L"{\"pc_internet_channel\":\"0\"}", "PC=01"},
        {L"adext_ad_params", "PC=01"},
        {nullptr, "PC=01"},
        {deep.c_str(), "PC=01"}, // deeper than the reader goes
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        // Removes the value left by the previous case, so each case starts from its own input
        // only.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kAdKey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, L"adext_ad_params");
            RegCloseKey(key);
        }
        if (c.params) {
            ASSERT_EQ(ERROR_SUCCESS, CRegistry().WriteString(kAdKey, L"adext_ad_params", c.params));
        }
        // The filter names this test, although AdChild exits before it runs; the child reads the
        // same sandboxed registry through LAUNCHER_REGISTRY_DIR.
        CChildResult result = RunChild({AdTestProgram(), "--gtest_filter=AdAttribution.InternetCafeOnlyForTheTextOne"},
                                       {"AD_TEST_CHILD=1", "LAUNCHER_REGISTRY_DIR=" + Win32RegistryFolder()});
        EXPECT_NE(std::string::npos, result.out.find(std::string("\n") + c.expected + "\n"))
            << (c.params ? std::string(c.params, c.params + wcslen(c.params)) : "none") << ": " << result.out;
    }
    // Within this process, repeated calls give the same answer.
    EXPECT_EQ(IsPcInternetChannel(), IsPcInternetChannel());
}

} // namespace
