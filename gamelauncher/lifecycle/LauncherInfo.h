#pragma once
#include <Win32.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LauncherEvents.h"
#include "models/LauncherInfo.h"

class CAnnInfoMgr;
class CToolbarMgr;

// The launcher information ("/sdk/pc/launcher/info"): the signed form posted to the
// service hosts in turn, and what is done with the first answer that parses: the
// background decision, the banner and toolbar pictures brought up to date in their
// caches, the announcement and toolbar data filled, and the main window told in the
// order announcement, mobile guide, toolbar. Loads once per run. Runs on the news
// worker; it touches no window: what the window must do comes through the sink.

// What the request and its handling need.
struct LauncherInfoRequest {
    std::wstring downloaderKey;      // sent as downloader_key and signed
    std::wstring gameId;             // the build's game id
    std::wstring lang;               // the services' language code (ToServerLanguageCode)
    std::vector<std::wstring> hosts; // tried in order, one attempt each
    std::string signSecret;          // the request-signing secret (a setting)
    int64_t startTimeMs = 0;         // the launcher's start, copied into the data holders
    int timeoutSeconds = 5;          // per attempt
    std::wstring moduleDir;          // the program folder with '\': the picture caches lie below it
    std::wstring backgroundPath;     // the background in use (BGIMAGE imagepath), "" when none
    // Set to 1 once an answer has been handled; a set flag ends a later run at once.
    std::atomic<int>* loaded = nullptr;
    // False once the main window is gone; asked after each attempt (null: always there).
    std::function<bool()> windowAlive;
    // A set flag (shutdown) ends the run before the next attempt, as a gone window does.
    const std::atomic<bool>* stop = nullptr;
    // Where the records go; null means the process-wide instances.
    CAnnInfoMgr* annInfo = nullptr;
    CToolbarMgr* toolbar = nullptr;
};

// What the main window does for the handling, called on the worker in the order of the
// handling. Every member must be set.
struct LauncherInfoSink {
    std::function<void(const LauncherEvent&)> postEvent;                // asynchronous
    std::function<void(const std::string& url)> startBackground;        // the background worker
    std::function<void(const WebPayInfo& webPay)> storeWebPay;          // into m_webPay
    std::function<void()> startPayPicture;                              // the payment-picture worker
    std::function<void(const DownloadAppInfo& guide)> storeMobileGuide; // into m_mobileGuide
    std::function<void(UINT message)> post;                             // to the main window, wParam and lParam 0
};

enum class LauncherInfoOutcome {
    AlreadyLoaded, // an earlier run of this process loaded it: no request
    Loaded,        // an answer was handled
    NoAnswer,      // no host gave an answer that parses (or there is no host)
    WindowGone,    // the window went away (or the run was stopped): nothing more done
};

struct LauncherInfoResult {
    LauncherInfoOutcome outcome = LauncherInfoOutcome::NoAnswer;
    int attempts = 0;  // requests sent
    std::wstring host; // the host whose answer was handled
};

// The signature of the form: lower-case hex MD5 of the component encoding of
// downloaderKey + gameId + lang + timestamp (UTF-8), followed by the secret.
std::string SignLauncherInfoForm(const std::string& downloaderKey, const std::string& gameId, const std::string& lang,
                                 const std::string& timestamp, const std::string& secret);

// The form body, values as they are (not encoded):
// "downloader_key=..&game_id=..&lang=..&timestamp=..&sign=..".
std::string BuildLauncherInfoBody(const LauncherInfoRequest& request, long long timestampSeconds);

// "https://HOST/sdk/pc/launcher/info".
std::string LauncherInfoUrl(const std::wstring& host);

// Runs the request and handles the answer. Never throws. The news worker's thread.
LauncherInfoResult RunLauncherInfo(const LauncherInfoRequest& request, const LauncherInfoSink& sink);

// The event posted when the background worker is started.
LauncherEvent BackgroundUpdateEvent(const std::string& url);

// The address the background is fetched from: one that begins with "//" gets "https:"
// in front of it, so that it never goes over plain http.
std::string BackgroundDownloadUrl(const std::string& url);

// What the background worker needs.
struct BackgroundRequest {
    std::string url;      // the answer's background address
    std::wstring folder;  // the background folder (Documents\<game code>\), ending with '\'
    std::wstring oldPath; // the background in use (imagepath), "" when none
};

struct BackgroundResult {
    bool replaced = false; // a new picture is at newPath: imagepath becomes newPath
    std::wstring newPath;  // folder + the address's file name ("" when refused)
    int transfer = 0;      // the transfer's result (0 done)
};

// Fetches the background into the background folder under its address's file name,
// through a file beside it, and then deletes the old background when it is another file.
// The same file name as the one in use is fetched again and replaces it. Never throws.
BackgroundResult RunBackgroundDownload(const BackgroundRequest& request);
