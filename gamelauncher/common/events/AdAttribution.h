#pragma once
#include <json/json.h>
#include <string>

// The launcher's side of the installer's ad attribution, kept under the ad-info key
// HKEY_CURRENT_USER\SOFTWARE\Yonder_VexaGameADInfo. Any thread; the process-wide
// values are made once, on first use.

// The click-id value name: the game id followed by "_ClickId".
extern const std::wstring kAdClickIdValueName;

// Deletes the click-id value: 0 when it was deleted, else the Windows error of
// opening the key or deleting the value (ERROR_FILE_NOT_FOUND when either is missing).
long DeleteAdClickIdValue();

// The media click id every event record carries; nothing sets it, so it is "".
const std::string& GetMediaClickId();

// The launcher action report (action "start" at the ad-parameter step): prepared
// and not sent, as the service does not take it yet. Always 0.
int ReportLauncherAction(std::wstring udid, std::wstring actionType);

// The form ReportLauncherAction prepares for the service host's
// "/api/orv/launcher/action", with the time in whole seconds since 1970 (UTC).
std::string BuildLauncherActionForm(const std::wstring& udid, const std::wstring& actionType, long long timestamp);

// Whether this installation is an internet-cafe package; computed on the first call.
bool IsPcInternetChannel();
// For tests that write other ad values: the next call above (and ParseAdExtParams) reads
// them again. No other thread may use them meanwhile.
void ForgetAdExtParams();
// True when the ad-extension parameters are an object whose pc_internet_channel is the text "1".
bool CheckPcInternetChannel();
// The installer's ad-extension parameters (the value "adext_ad_params" of the ad-info
// key) parsed once per process; null when missing or not JSON.
const Json::Value& ParseAdExtParams();
