#pragma once
#include <string>
#include <vector>

#include "LauncherEvents.h"

// The firewall rules of an installed game: the game's executable and, when the install
// folder holds the maker's platform folder, its three companion programs, each allowed in
// and out. Enumerating the rules and searching the install tree take long, so this runs
// on a worker of its own after the last package is unpacked.

// What the rules are made from.
struct GameFirewallRequest {
    std::wstring installPath; // the settings' gamesavepath
    std::string gameExe;      // the answer's game_exe (UTF-8)
};

// One requested rule as it went.
struct GameFirewallRule {
    std::wstring name;    // "QARTEX_Game", "QARTEX_SDK_OS", ...
    std::wstring path;    // the program path the rule names
    std::string pathKey;  // the key of the path in the event: "exepath" (the game) or "exePath"
    bool result = false;  // AddFirewallRule: both directions newly added
    bool existed = false; // a rule for the same program was there already
};

struct GameFirewallResult {
    // The rules in the order they were requested: the game's, then the platform's three.
    std::vector<GameFirewallRule> rules;
    // game_exe is not a relative path inside the install folder: no game rule was asked.
    bool gameExeRefused = false;
    std::wstring platformFolder; // VEXAPlatform64 (else 32) found below the install folder; "" when none
    // "launcher.add_filewall.api" on page "launcher" with the rules as a JSON array; only
    // when the platform folder was found.
    bool postEvent = false;
    LauncherEvent event;
};

// Requests the rules through AddFirewallRule and builds the event. Never throws. Any thread
// (the firewall worker).
GameFirewallResult AddGameFirewallRules(const GameFirewallRequest& request);
