/*
 * Makes sure the firewall lets a program through in both directions. Existing rules are matched by
 * program path in any letter case, and each one is rewritten to allow and enabled. Only a
 * direction with no matching rule gets a new rule from AddNewFirewallRule.
 */
#include "FirewallHelper.h"
#include <WinFirewall.h>
#include <cwctype>

namespace {

std::wstring LowerRuleText(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

} // namespace

bool AddNewFirewallRule(const std::wstring& programPath, const std::wstring& name, LONG direction)
{
    CWin32FirewallRule rule;
    rule.name = name;
    rule.applicationName = programPath;
    rule.action = NET_FW_ACTION_ALLOW;
    rule.enabled = true;
    rule.direction = direction;
    rule.description = programPath;
    return Win32FirewallAddRule(rule);
}

bool AddFirewallRule(const std::wstring& programPath, const std::wstring& ruleName, bool* existed)
{
    bool found = false;
    bool inboundFound = false;
    bool outboundFound = false;
    const std::wstring program = LowerRuleText(programPath);
    for (CWin32FirewallRule rule : Win32FirewallRules()) {
        // Rules with no program or another program are left alone; both sides are lowered with
        // towlower before the comparison.
        if (rule.applicationName.empty() || LowerRuleText(rule.applicationName) != program) continue;
        // Every rule of the program is put right, not only the first; without
        // elevation the policy refuses the change and the rule stays as it was.
        rule.applicationName = programPath;
        rule.action = NET_FW_ACTION_ALLOW;
        rule.enabled = true;
        Win32FirewallUpdateRule(rule);
        if (rule.direction == NET_FW_RULE_DIR_IN)
            inboundFound = true;
        else if (rule.direction == NET_FW_RULE_DIR_OUT)
            outboundFound = true;
        found = found || rule.direction == NET_FW_RULE_DIR_IN || rule.direction == NET_FW_RULE_DIR_OUT;
    }
    if (existed) *existed = found;
    // A direction that already has a rule adds nothing and counts as not added. For example, with
    // an inbound rule present and a new outbound rule created, the result is false.
    const bool inboundAdded = !inboundFound && AddNewFirewallRule(programPath, ruleName, NET_FW_RULE_DIR_IN);
    const bool outboundAdded =
        !outboundFound && AddNewFirewallRule(programPath, ruleName + L" Out", NET_FW_RULE_DIR_OUT);
    return inboundAdded && outboundAdded;
}
