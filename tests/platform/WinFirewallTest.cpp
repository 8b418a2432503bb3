/*
 * Tests the firewall rule store of the Win32 layer inside a sandbox. Rules are added, listed and
 * updated through Win32FirewallAddRule, Win32FirewallRules and Win32FirewallUpdateRule, with
 * elevation forced on or off by CElevation. Rule builds a rule whose description mixes a tab, a
 * newline, a backslash and a non-ASCII letter, so a stored rule must keep every such character.
 */
#include <ChildProcess.h>
#include <Sandbox.h>
#include <Win32.h>
#include <WinFirewall.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

CWin32FirewallRule Rule(const std::wstring& name, LONG direction)
{
    CWin32FirewallRule rule;
    rule.name = name;
    rule.applicationName = L"C:\\Games\\Launcher.exe";
    rule.description = L"tab\there, line\nend \\ and \x00E4";
    rule.direction = direction;
    rule.action = NET_FW_ACTION_ALLOW;
    rule.enabled = true;
    return rule;
}

struct CElevation {
    // Forces the elevation answer for one scope, 1 elevated and 0 not; the destructor passes -1.
    explicit CElevation(int elevated) { Win32SetElevatedOverride(elevated); }
    ~CElevation() { Win32SetElevatedOverride(-1); }
};

} // namespace

TEST(WinFirewallTest, RulesPersistWithEveryFieldAndTheirOwnIds)
{
    CSandbox box;
    CElevation elevated(1);
    CWin32FirewallRule in = Rule(L"QARTEX_Launcher", NET_FW_RULE_DIR_IN);
    CWin32FirewallRule out = Rule(L"QARTEX_Launcher", NET_FW_RULE_DIR_OUT);
    // AddRule fills in the rule's id: two rules with the same name but opposite directions get
    // different ids and are listed in the order added.
    ASSERT_TRUE(Win32FirewallAddRule(in));
    ASSERT_TRUE(Win32FirewallAddRule(out));
    EXPECT_NE(in.id, out.id);
    const auto rules = Win32FirewallRules();
    ASSERT_EQ(2u, rules.size());
    EXPECT_EQ(in.id, rules[0].id);
    EXPECT_EQ(L"QARTEX_Launcher", rules[0].name);
    EXPECT_EQ(L"C:\\Games\\Launcher.exe", rules[0].applicationName);
    EXPECT_EQ(in.description, rules[0].description);
    EXPECT_EQ(NET_FW_RULE_DIR_OUT, rules[1].direction);
    EXPECT_EQ(NET_FW_ACTION_ALLOW, rules[1].action);
    EXPECT_TRUE(rules[1].enabled);

    CWin32FirewallRule changed = rules[1];
    changed.enabled = false;
    changed.action = NET_FW_ACTION_BLOCK;
    // Update finds the stored rule by id; a changed enabled flag and action show in the next
    // listing, while an id not stored, 999, fails with ERROR_NOT_FOUND.
    ASSERT_TRUE(Win32FirewallUpdateRule(changed));
    EXPECT_FALSE(Win32FirewallRules()[1].enabled);
    EXPECT_EQ(NET_FW_ACTION_BLOCK, Win32FirewallRules()[1].action);
    changed.id = 999;
    EXPECT_FALSE(Win32FirewallUpdateRule(changed));
    EXPECT_EQ(ERROR_NOT_FOUND, GetLastError());
}

TEST(WinFirewallTest, ChangesNeedElevationReadingDoesNot)
{
    CSandbox box;
    {
        // Adds one rule while elevated in its own scope, so the rest runs against an existing rule
        // without elevation.
        CElevation elevated(1);
        CWin32FirewallRule rule = Rule(L"A", NET_FW_RULE_DIR_IN);
        ASSERT_TRUE(Win32FirewallAddRule(rule));
    }
    CElevation plain(0);
    EXPECT_FALSE(Win32IsElevated());
    CWin32FirewallRule rule = Rule(L"B", NET_FW_RULE_DIR_IN);
    // Adding and updating fail with ERROR_ACCESS_DENIED when not elevated, listing still works,
    // and the refused update leaves the rule enabled.
    EXPECT_FALSE(Win32FirewallAddRule(rule));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    auto rules = Win32FirewallRules();
    ASSERT_EQ(1u, rules.size());
    rules[0].enabled = false;
    EXPECT_FALSE(Win32FirewallUpdateRule(rules[0]));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(Win32FirewallRules()[0].enabled);
}

TEST(WinFirewallTest, ConcurrentAddsLoseNoRule)
{
    CSandbox box;
    CElevation elevated(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads add ten rules each, named R0 to R39; all 40 must be listed, so no
        // concurrent add lost another.
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i) {
                CWin32FirewallRule rule = Rule(L"R" + std::to_wstring(t * 10 + i), NET_FW_RULE_DIR_IN);
                Win32FirewallAddRule(rule);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(40u, Win32FirewallRules().size());
}
