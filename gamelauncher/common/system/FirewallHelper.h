#pragma once
#include <Win32.h>
#include <string>

// Makes sure the firewall lets programPath through, inbound and outbound. Every
// existing rule whose program is programPath (any letter case) is set to allow,
// enabled and given programPath as written; a direction without such a rule gets a
// new one: ruleName inbound, ruleName + " Out" outbound. True only when both rules
// were created by this call. *existed tells whether a rule for the program was
// found. Changing rules needs an elevated process: without it nothing changes, the
// result is false and *existed still tells. Keeps no state; any thread.
bool AddFirewallRule(const std::wstring& programPath, const std::wstring& ruleName, bool* existed);

// Adds one allowing, enabled rule named name for programPath in direction
// (NET_FW_RULE_DIR_IN or NET_FW_RULE_DIR_OUT), described by the program's path;
// true when the policy took it.
bool AddNewFirewallRule(const std::wstring& programPath, const std::wstring& name, LONG direction);
