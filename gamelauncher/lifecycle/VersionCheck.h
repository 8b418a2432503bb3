#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LauncherConstants.h"
#include "LifecycleSteps.h"
#include "http/HttpResponse.h"
#include "models/GameInfo.h"

// The package-version check ("pkgVerCheck"): the signed form posted to the service hosts
// in turn, the answer read into the game information, and the one outcome that decides
// what comes next. Runs on the check's worker; it touches no window: the caller stores
// the result's fields and then does its steps in order.

// Numbers a check, so that the results of a check that a newer one replaced are dropped.
// Any thread.
class CCheckGeneration {
public:
    // Starts a new check and returns its number (1, 2, ...).
    int Begin() { return ++m_current; }
    int Current() const { return m_current.load(); }
    bool IsCurrent(int generation) const { return generation == m_current.load(); }

private:
    std::atomic<int> m_current{0};
};

// What a check needs to know.
struct VersionCheckRequest {
    std::wstring downloaderKey;        // sent as downloader_key
    std::wstring launcherVersion;      // the own version, sent as downloader_version
    std::wstring gameId;               // the build's game id
    std::vector<std::wstring> hosts;   // tried in order, one attempt each
    std::wstring installedGameVersion; // "" when no game is installed
    std::string signSecret;            // the request-signing secret (a setting)
    int64_t startTimeMs = 0;           // the launcher's start, base of every cost
    int generation = 0;                // from CCheckGeneration::Begin
    int timeoutSeconds = 5;            // per attempt
    // False once the main window is gone; asked after each attempt (null: always there).
    std::function<bool()> windowAlive;
    // Set when the check is no longer wanted (a newer check or shutdown); asked before each
    // attempt, and a set flag ends the check as WindowGone does. May be null.
    const std::atomic<bool>* stop = nullptr;
    // Posts the failure event of an attempt as soon as the attempt has failed, on the
    // check's worker (null: PostLauncherEvent, asynchronous). The events of the check's end
    // come with its result's steps.
    std::function<void(const LauncherEvent& event)> postEvent;
};

// The one way a check ends.
enum class VersionCheckOutcome {
    WindowGone,       // the window went away (or the check was stopped): nothing to do
    LauncherUpdate,   // a newer launcher: WM_LAUNCHER_UPDATE_FOUND
    Reservation,      // only pre-registration: WM_RESERVE_STATE
    NoAnswer,         // no host answered 200: WM_HTTP_REQUEST_FAILED with the last status
    UnreadableAnswer, // 200 but not JSON, no code, or of the wrong shape
    ErrorCode,        // code not 0
    GameData,         // go on with the game data and the launcher information
};

// What a check found and what the window must do with it.
struct VersionCheckResult {
    int generation = 0;
    VersionCheckOutcome outcome = VersionCheckOutcome::NoAnswer;
    int attempts = 0;    // requests sent
    int lastStatus = 0;  // status of the last attempt (the transfer error for a failed one)
    int serviceCode = 0; // the answer's code (ErrorCode, Reservation)
    std::string message; // the answer's message (ErrorCode)
    std::string body;    // the last answer's body
    // The game information to store in m_gameInfo (emptied, then as the parse left it),
    // when storeGameInfo; a check without a 200 leaves m_gameInfo alone.
    bool storeGameInfo = false;
    GameInfo gameInfo;
    // The text id for m_checkingText (looked up by the window), "" to leave it.
    std::wstring checkingTextId;
    // The released flag of the runtime: 1 set, 0 cleared, -1 unchanged.
    int released = -1;
    // Messages, timers, workers and events, in the order they must happen.
    LifecycleSteps steps;
};

// The signature of the form: lower-case hex MD5 of the component encoding of
// downloaderKey + launcherVersion + gameId + timestamp (UTF-8), followed by the secret.
std::string SignVersionCheckForm(const std::string& downloaderKey, const std::string& launcherVersion,
                                 const std::string& gameId, const std::string& timestamp, const std::string& secret);

// The form body, values as they are (not encoded):
// "downloader_key=..&downloader_version=..&game_id=..&timestamp=..&sign=..".
std::string BuildVersionCheckBody(const VersionCheckRequest& request, long long timestampSeconds);

// The request-signing secret of the service forms: the setting "request_sign_secret" of
// the program's settings.ini ("" when it is not set). Any thread.
std::string GetRequestSignSecret();

// Posts a service form (body) to url with the form's content type and headers; a transfer
// that cannot even start answers with status 2, as libcurl's CURLE_FAILED_INIT. Never
// throws. Any thread.
HttpResponse PostServiceForm(const std::string& url, const std::string& body, int timeoutSeconds);

// "https://HOST/sdk/pc/config/pkgVerCheck".
std::string VersionCheckUrl(const std::wstring& host);

// Runs the check: posts the form to the hosts with HttpPost until one answers 200 and
// reads that answer; each failed attempt's event goes out through postEvent at once.
// Never throws. Check's worker thread.
VersionCheckResult RunVersionCheck(const VersionCheckRequest& request);

// The downloader key: lower-case hex MD5 of the UTF-8 of the system UUID followed by the
// registry value downloader_key of HKCU\SOFTWARE\<game code>; "" when that value cannot be
// read. Any thread.
std::wstring ReadDownloaderKey();

// What the start of a check shows (the window's InitGameConfig).
struct CheckStartView {
    std::wstring versionLine; // LUANCHER_UPDATE_VERSION with the installed version and N/A
    bool installPathChosen = false;
    std::wstring shownPath;            // the install path, or the proposed one when none is chosen
    std::vector<LauncherEvent> events; // init_game_config, then auto_game_path or user_game_path
};

// installPath "" means none chosen: the proposed path is moduleDir + game code + " Game\".
CheckStartView BuildCheckStartView(const std::wstring& installPath, const std::wstring& installedVersion,
                                   const std::wstring& moduleDir);
