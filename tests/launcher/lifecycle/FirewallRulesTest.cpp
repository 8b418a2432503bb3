/*
 * Checks AddGameFirewallRules, which lets the game's program through the firewall with an inbound
 * and an outbound allow rule. When the install folder holds a VEXAPlatform64 or VEXAPlatform32
 * folder below it, three platform programs get the same pair of rules. The fixture runs every test
 * as elevated with an empty rule store. StoreLines turns the store into one text line per rule so
 * that whole stores can be compared. The result lists one entry per program. When a platform
 * folder exists, the result carries an event whose JSON array ExpectedEvent rebuilds, with the
 * same result and existed flags on every entry.
 */
#include "GameFirewall.h"
#include "LauncherEvents.h"

#include <WinFirewall.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "LifecycleTestKit.h"
#include "Sandbox.h"
#include "StringUtil.h"

namespace {

using lifecycletest::kInstall;
// The install folder without its trailing separator; every rule and event path starts with it.
const std::wstring kTrimmed = L"D:\\Games\\QARTEX Game";

// A sandbox whose firewall store starts empty, in an elevated process.
class FirewallRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 1 makes the process count as elevated; one test sets 0 for a single run, and TearDown
        // sets -1 after emptying the store.
        Win32SetElevatedOverride(1);
        Win32FirewallClear();
    }
    void TearDown() override
    {
        Win32FirewallClear();
        Win32SetElevatedOverride(-1);
    }

    GameFirewallResult Run(const std::string& gameExe = "Korvath.exe")
    {
        GameFirewallRequest request;
        request.installPath = kInstall;
        request.gameExe = gameExe;
        return AddGameFirewallRules(request);
    }

    // The store's rules as "name | program | in/out | allow | enabled" lines.
    static std::vector<std::string> StoreLines()
    {
        std::vector<std::string> lines;
        for (const CWin32FirewallRule& rule : Win32FirewallRules()) {
            lines.push_back(WStringToUtf8(rule.name) + " | " + WStringToUtf8(rule.applicationName) + " | " +
                            (rule.direction == NET_FW_RULE_DIR_IN ? "in" : "out") + " | " +
                            (rule.action == NET_FW_ACTION_ALLOW ? "allow" : "block") + " | " +
                            (rule.enabled ? "enabled" : "disabled"));
        }
        return lines;
    }

    CSandbox m_box;
};

// The event's array for the game and, with a platform folder, its three programs.
Json::Value ExpectedEvent(const std::wstring& platform, bool result, bool existed)
{
    Json::Value list(Json::arrayValue);
    // The game's entry spells its path key exepath and the platform entries spell it exePath.
    // Json::Value equality is exact about keys, so both spellings are expected.
    const auto add = [&](const char* name, const char* key, const std::wstring& path) {
        Json::Value item(Json::objectValue);
        item["ruleName"] = name;
        item[key] = WStringToUtf8(path);
        item["result"] = result;
        item["filewall_has_added"] = existed;
        list.append(item);
    };
    add("QARTEX_Game", "exepath", kTrimmed + L"\\Korvath.exe");
    add("QARTEX_SDK_OS", "exePath", platform + L"\\Ostrel.exe");
    add("QARTEX_SDK_GR", "exePath", platform + L"\\Gravelock.exe");
    add("QARTEX_SDK_WR", "exePath", platform + L"\\Wrenlow.exe");
    return list;
}

} // namespace

TEST_F(FirewallRules, PlatformFolderDecidesWhichRulesAreAskedFor)
{
    // When both folders exist the 64-bit one is named. A folder deeper in the tree is still found,
    // and a folder in other letter case matches and is reported in its own case.
    struct Case {
        const char* what;
        std::vector<std::wstring> folders; // made below the install folder
        std::wstring platform;             // the folder the rules name; "" when none
    } cases[] = {
        {"no platform folder", {L"bin", L"data\\maps"}, L""},
        {"64-bit", {L"VEXAPlatform64"}, kTrimmed + L"\\VEXAPlatform64"},
        {"32-bit", {L"VEXAPlatform32"}, kTrimmed + L"\\VEXAPlatform32"},
        {"both: the 64-bit one", {L"VEXAPlatform32", L"VEXAPlatform64"}, kTrimmed + L"\\VEXAPlatform64"},
        {"nested", {L"bin", L"bin\\sdk\\VEXAPlatform64"}, kTrimmed + L"\\bin\\sdk\\VEXAPlatform64"},
        {"other letter case", {L"vexaplatform64"}, kTrimmed + L"\\vexaplatform64"},
    };
    // Each case starts from an empty store and a fresh sandbox, so rules and folders of earlier
    // cases do not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Win32FirewallClear();
        CSandbox box;
        for (const std::wstring& folder : c.folders) box.MakeDir(kInstall + folder);
        const GameFirewallResult result = Run();

        EXPECT_EQ(c.platform, result.platformFolder);
        EXPECT_FALSE(result.gameExeRefused);
        const std::string game = WStringToUtf8(kTrimmed) + "\\Korvath.exe";
        // Each program gets two store rules, the second named with an Out suffix.
        std::vector<std::string> expected = {"QARTEX_Game | " + game + " | in | allow | enabled",
                                             "QARTEX_Game Out | " + game + " | out | allow | enabled"};
        if (c.platform.empty()) {
            EXPECT_FALSE(result.postEvent);
            // Without a platform folder no event is posted and the result holds only the game's
            // entry.
            ASSERT_EQ(1u, result.rules.size());
        } else {
            const std::string p = WStringToUtf8(c.platform);
            // Each string is a two-letter code, a separator and a program name: "GR|Gravelock"
            // gives the rule QARTEX_SDK_GR for <platform>\Gravelock.exe.
            for (const char* rule : {"OS|Ostrel", "GR|Gravelock", "WR|Wrenlow"}) {
                const std::string code = std::string(rule).substr(0, 2);
                const std::string program = p + "\\" + std::string(rule).substr(3) + ".exe";
                expected.push_back("QARTEX_SDK_" + code + " | " + program + " | in | allow | enabled");
                expected.push_back("QARTEX_SDK_" + code + " Out | " + program + " | out | allow | enabled");
            }
            ASSERT_TRUE(result.postEvent);
            EXPECT_EQ(L"launcher.add_filewall.api", result.event.id);
            EXPECT_EQ(L"launcher", result.event.page);
            EXPECT_EQ(ExpectedEvent(c.platform, true, false), lifecycletest::ParseJson(result.event.params));
        }
        EXPECT_EQ(expected, StoreLines());
        for (const GameFirewallRule& rule : result.rules) {
            EXPECT_TRUE(rule.result) << WStringToUtf8(rule.name);
            EXPECT_FALSE(rule.existed) << WStringToUtf8(rule.name);
        }
    }
}

TEST_F(FirewallRules, SecondRunFindsEveryRuleAndAddsNone)
{
    m_box.MakeDir(kInstall + L"VEXAPlatform64");
    ASSERT_TRUE(Run().postEvent);
    const std::vector<std::string> first = StoreLines();
    const GameFirewallResult again = Run();
    ASSERT_TRUE(again.postEvent);
    // On the second run every entry reads result false and filewall_has_added true.
    EXPECT_EQ(ExpectedEvent(kTrimmed + L"\\VEXAPlatform64", false, true), lifecycletest::ParseJson(again.event.params));
    // Each object's members come in the order the event lists them.
    const std::string game = WStringToUtf8(kTrimmed) + "\\Korvath.exe";
    // find returning 0 means the text starts with this prefix; unlike the parsed comparison above,
    // this checks the member order in the serialized string. CompactJson writes the game path as a
    // JSON string with its backslashes escaped.
    EXPECT_EQ(0u, again.event.params.find(
                      "[{\"ruleName\":\"QARTEX_Game\",\"exepath\":" + CompactJson(Json::Value(game)) +
                      ",\"result\":false,\"filewall_has_added\":true},{\"ruleName\":\"QARTEX_SDK_OS\",\"exePath\":"))
        << again.event.params;
    EXPECT_EQ(first, StoreLines());
}

TEST_F(FirewallRules, GameExeOutsideTheInstallFolderGetsNoRule)
{
    m_box.MakeDir(kInstall + L"VEXAPlatform64");
    // A parent-relative path, an absolute path, a network path and an empty name are each refused
    // as the game's program.
    for (const char* gameExe : {"..\\Launcher.exe", "C:\\Windows\\explorer.exe", "\\\\server\\share\\x.exe", ""}) {
        SCOPED_TRACE(gameExe);
        Win32FirewallClear();
        const GameFirewallResult result = Run(gameExe);
        EXPECT_TRUE(result.gameExeRefused);
        // The platform's programs are still let through; the event names only them.
        ASSERT_EQ(3u, result.rules.size());
        EXPECT_EQ(L"QARTEX_SDK_OS", result.rules[0].name);
        Json::Value expected = ExpectedEvent(kTrimmed + L"\\VEXAPlatform64", true, false);
        Json::Value platformOnly(Json::arrayValue);
        // Index 0 is the game's entry, so the rest is the expected event for the platform programs
        // alone.
        for (Json::ArrayIndex i = 1; i < expected.size(); ++i) platformOnly.append(expected[i]);
        EXPECT_EQ(platformOnly, lifecycletest::ParseJson(result.event.params));
        for (const CWin32FirewallRule& rule : Win32FirewallRules())
            EXPECT_NE(std::wstring::npos, rule.applicationName.find(L"VEXAPlatform64"));
    }
}

TEST_F(FirewallRules, WithoutElevationNothingChangesAndTheResultSaysSo)
{
    m_box.MakeDir(kInstall + L"VEXAPlatform32");
    // Elevation is off for this one run and back on before any assertion can end the test.
    Win32SetElevatedOverride(0);
    const GameFirewallResult result = Run();
    Win32SetElevatedOverride(1);
    ASSERT_TRUE(result.postEvent);
    // Without elevation the event is still posted, with result and filewall_has_added false on
    // every entry.
    EXPECT_EQ(ExpectedEvent(kTrimmed + L"\\VEXAPlatform32", false, false),
              lifecycletest::ParseJson(result.event.params));
    EXPECT_TRUE(StoreLines().empty());
}
