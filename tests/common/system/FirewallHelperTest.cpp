/*
 * Tests AddFirewallRule against the fake firewall, with elevation forced through
 * Win32SetElevatedOverride. It checks the rule set for a program path afterwards: missing
 * directions are added as allowing, enabled rules, and rules already matching the path are
 * switched to allow and enabled without new ones. The result is true only when no rule existed for
 * the path; existed reports whether one did, even when nothing can be changed.
 */
#include "system/FirewallHelper.h"
#include <Sandbox.h>
#include <WinFirewall.h>
#include <gtest/gtest.h>

namespace {

const std::wstring kLauncher = L"C:\\Games\\QARTEX\\Launcher.exe";

class FirewallHelperTest : public ::testing::Test {
protected:
    // Every test starts elevated; the last test lowers elevation itself.
    void SetUp() override { Win32SetElevatedOverride(1); }
    // Passes -1 so the override does not carry over into other tests.
    void TearDown() override { Win32SetElevatedOverride(-1); }

    // Adds a rule straight through the fake firewall. The "seeded" description lets tests see
    // whether AddFirewallRule rewrote a rule it found.
    void Seed(const std::wstring& name, const std::wstring& app, LONG direction, LONG action, bool enabled)
    {
        CWin32FirewallRule rule;
        rule.name = name;
        rule.applicationName = app;
        rule.description = L"seeded";
        rule.direction = direction;
        rule.action = action;
        rule.enabled = enabled;
        ASSERT_TRUE(Win32FirewallAddRule(rule));
    }

    CSandbox m_box;
};

// A rule made by AddFirewallRule uses the program path as both application and description, allows
// traffic and is enabled.
void ExpectMadeRule(const CWin32FirewallRule& r, const std::wstring& name, LONG direction)
{
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(kLauncher, r.applicationName);
    EXPECT_EQ(kLauncher, r.description);
    EXPECT_EQ(direction, r.direction);
    EXPECT_EQ(NET_FW_ACTION_ALLOW, r.action);
    EXPECT_TRUE(r.enabled);
}

} // namespace

// A rule for another program does not count, so both directions are added after it. The outbound
// rule is named by appending " Out" to the given name.
TEST_F(FirewallHelperTest, NoRuleGivesTwoNewRules)
{
    Seed(L"Other", L"C:\\Other.exe", NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, false);
    bool existed = true;
    EXPECT_TRUE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_FALSE(existed);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(3u, rules.size());
    EXPECT_EQ(NET_FW_ACTION_BLOCK, rules[0].action); // another program's rule stays
    ExpectMadeRule(rules[1], L"QARTEX_Launcher", NET_FW_RULE_DIR_IN);
    ExpectMadeRule(rules[2], L"QARTEX_Launcher Out", NET_FW_RULE_DIR_OUT);
}

// Rules are matched by path, not name, and there may be several per direction. All three are
// turned into enabled allow rules, keep their descriptions, and nothing is added.
TEST_F(FirewallHelperTest, ExistingRulesAreReEnabledAsAllowingAndNothingIsAdded)
{
    Seed(L"Old In", kLauncher, NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, false);
    Seed(L"Old Out", kLauncher, NET_FW_RULE_DIR_OUT, NET_FW_ACTION_ALLOW, true);
    Seed(L"Old In 2", kLauncher, NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, false);
    bool existed = false;
    EXPECT_FALSE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_TRUE(existed);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(3u, rules.size());
    for (const auto& r : rules) {
        EXPECT_EQ(NET_FW_ACTION_ALLOW, r.action) << r.name.c_str();
        EXPECT_TRUE(r.enabled);
        EXPECT_EQ(L"seeded", r.description);
    }
}

// Even though the outbound rule is added here, the result is false, because a rule already
// existed.
TEST_F(FirewallHelperTest, OnlyTheMissingDirectionIsAdded)
{
    Seed(L"QARTEX_Launcher", kLauncher, NET_FW_RULE_DIR_IN, NET_FW_ACTION_ALLOW, false);
    bool existed = false;
    EXPECT_FALSE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_TRUE(existed);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(2u, rules.size());
    EXPECT_TRUE(rules[0].enabled);
    ExpectMadeRule(rules[1], L"QARTEX_Launcher Out", NET_FW_RULE_DIR_OUT);
}

// The path is matched ignoring letter case, and each matched rule takes the caller's spelling as
// its application name.
TEST_F(FirewallHelperTest, PathInOtherLetterCaseIsTheProgramsAndTakesTheCallersSpelling)
{
    Seed(L"In", L"c:\\games\\qartex\\LAUNCHER.EXE", NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, true);
    Seed(L"Out", L"C:\\GAMES\\QARTEX\\launcher.exe", NET_FW_RULE_DIR_OUT, NET_FW_ACTION_BLOCK, true);
    bool existed = false;
    EXPECT_FALSE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_TRUE(existed);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(2u, rules.size());
    EXPECT_EQ(kLauncher, rules[0].applicationName);
    EXPECT_EQ(kLauncher, rules[1].applicationName);
    EXPECT_EQ(NET_FW_ACTION_ALLOW, rules[1].action);
}

// Without elevation no rule is added, and an existing blocked, disabled rule stays as it is.
// existed still reports what was found.
TEST_F(FirewallHelperTest, WithoutElevationNothingChanges)
{
    Win32SetElevatedOverride(0);
    bool existed = true;
    EXPECT_FALSE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(Win32FirewallRules().empty());

    Win32SetElevatedOverride(1);
    Seed(L"In", kLauncher, NET_FW_RULE_DIR_IN, NET_FW_ACTION_BLOCK, false);
    Win32SetElevatedOverride(0);
    EXPECT_FALSE(AddFirewallRule(kLauncher, L"QARTEX_Launcher", &existed));
    EXPECT_TRUE(existed);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(1u, rules.size());
    EXPECT_FALSE(rules[0].enabled);
    EXPECT_EQ(NET_FW_ACTION_BLOCK, rules[0].action);
}
