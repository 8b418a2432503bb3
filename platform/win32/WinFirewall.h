#pragma once
#include <string>
#include <vector>
#include "WinTypes.h"

// The machine's firewall policy: a store of rules shared by every process of the
// user, kept in the file "win32-firewall/rules" of the user's config folder
// ($XDG_CONFIG_HOME or ~/.config). Reading needs nothing; changing needs an
// elevated process, as on Windows.

#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168u
#endif

#define NET_FW_RULE_DIR_IN 1
#define NET_FW_RULE_DIR_OUT 2
#define NET_FW_ACTION_BLOCK 0
#define NET_FW_ACTION_ALLOW 1

struct CWin32FirewallRule {
    ULONGLONG id = 0; // given by the store; names need not be unique
    std::wstring name;
    std::wstring applicationName;
    std::wstring description;
    LONG direction = NET_FW_RULE_DIR_IN;
    LONG action = NET_FW_ACTION_BLOCK;
    bool enabled = false;
};

// The rules in the order they were added.
std::vector<CWin32FirewallRule> Win32FirewallRules();
// Adds a rule and gives it its id; false with ERROR_ACCESS_DENIED when the process
// is not elevated, ERROR_WRITE_FAULT when the store cannot be written.
bool Win32FirewallAddRule(CWin32FirewallRule& rule);
// Replaces the rule with rule.id by rule; false with ERROR_ACCESS_DENIED when not
// elevated, ERROR_NOT_FOUND when the rule is gone.
bool Win32FirewallUpdateRule(const CWin32FirewallRule& rule);
// Removes every rule (tests and set-up).
void Win32FirewallClear();

// Whether the process runs elevated: as root unless a test says otherwise.
bool Win32IsElevated();
void Win32SetElevatedOverride(int elevated); // -1: ask the system
