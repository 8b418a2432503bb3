#pragma once
#include <string>

// The installer's ad-attribution values of this game, which the launcher does not use:
// removed at every start, after which the action "start" goes to the action report.

// The Windows error of each removal (0 deleted, 2 when the key or the value is missing)
// and what the action report returned.
struct AdParamOutcome {
    long valueResult = 0;   // the value named by the game id
    long clickIdResult = 0; // the game id followed by "_ClickId"
    int reportResult = 0;
};

// Removes both values under HKEY_CURRENT_USER\SOFTWARE\Yonder_VexaGameADInfo, logging
// each outcome, and reports the action "start" for the device udid. Never throws; no
// failure stops the start-up. UI thread, before the main window exists.
AdParamOutcome RemoveAdParams(const std::wstring& udid);
