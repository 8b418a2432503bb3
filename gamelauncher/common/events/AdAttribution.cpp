/*
 * Reads and reports the installer's ad attribution kept under the ad-info registry key. AdExtState
 * parses the ad-extension JSON once into a process-wide state guarded by its mutex, and
 * ForgetAdExtParams clears its known flag so the next read parses again. BuildLauncherActionForm
 * signs the action form with an MD5 over its fields and a secret setting; ReportLauncherAction
 * only builds and logs it.
 */
#include "events/AdAttribution.h"
#include <mutex>
#include "models/JsonRead.h"
#include <Win32.h>
#include <WinRegistry.h>
#include <memory>
#include "CProgramSettings.h"
#include "CURLEncode.h"
#include "DigestUtil.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"
#include "registry/Udid2.h"

// The game id is a build setting, so the name is made at compile time.
const std::wstring kAdClickIdValueName = L"" LAUNCHER_GAME_ID_TEXT "_ClickId";

namespace {

const wchar_t kAdInfoKeyName[] = L"Yonder_VexaGameADInfo";
const wchar_t kAdExtParamsValueName[] = L"adext_ad_params";
// The request-signing secret of the service forms; a setting, because it must not
// live in the program. It has no documented default.
const char kSignSecretSetting[] = "request_sign_secret";

std::wstring AdInfoKey()
{
    return FormatWString(L"SOFTWARE\\%s", kAdInfoKeyName);
}

} // namespace

long DeleteAdClickIdValue()
{
    HKEY key = nullptr;
    // Opened with full access since deleting a value needs write rights; any failure code is
    // returned as it is.
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, AdInfoKey().c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegDeleteValueW(key, kAdClickIdValueName.c_str());
    RegCloseKey(key);
    return rc;
}

const std::string& GetMediaClickId()
{
    // Never assigned, so every caller gets the same empty string for the life of the process.
    static const std::string mediaClickId;
    return mediaClickId;
}

std::string BuildLauncherActionForm(const std::wstring& udid, const std::wstring& actionType, long long timestamp)
{
    const std::string adInfo; // the launcher has no ad information to send
    std::string action = WStringToUtf8(actionType);
    std::string version = WStringToUtf8(GetFileVersionString(GetModulePath()));
    std::string gameId = LAUNCHER_GAME_ID_TEXT;
    std::string time = FormatString("%lld", timestamp);
    std::string udidText = WStringToUtf8(udid);
    std::string udid2 = WStringToUtf8(GetOrCreateUdid2(L"SOFTWARE\\VEXAORVANE"));
    std::string secret = CProgramSettings::Instance().Get(kSignSecretSetting, "");
    std::string sign;
    // The sign is the MD5 hex of the fields run together in this order, secret last; the secret
    // itself is not in the form, and only ad_info is URL-encoded.
    Md5Hex(action + adInfo + version + gameId + GetMediaClickId() + time + udidText + udid2 + secret, sign);
    return FormatString(
        "action_type=%s&ad_info=%s&downloader_version=%s&game_id=%s&media_click_id=%s&timestamp=%s&udid=%s&udid2=%s"
        "&sign=%s",
        action.c_str(), CURLEncode().EncodeComponent(adInfo).c_str(), version.c_str(), gameId.c_str(),
        GetMediaClickId().c_str(), time.c_str(), udidText.c_str(), udid2.c_str(), sign.c_str());
}

int ReportLauncherAction(std::wstring udid, std::wstring actionType)
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    long long ticks = (static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // FILETIME counts 100-ns ticks since 1601; subtracting the ticks up to 1970 and dividing by
    // 10^7 gives Unix seconds.
    long long seconds = (ticks - 116444736000000000LL) / 10000000LL;
    std::string form = BuildLauncherActionForm(udid, actionType, seconds);
    LOG_INFO(FormatString("launcher action \"%s\" prepared (%u bytes), not sent", WStringToUtf8(actionType).c_str(),
                          static_cast<unsigned>(form.size())));
    return 0;
}

namespace {

bool IsCafeChannel(const Json::Value& params)
{
    if (!params.isObject() || !params.isMember("pc_internet_channel")) return false;
    const Json::Value& channel = params["pc_internet_channel"];
    // Only the string "1" counts; a number 1 or the text "01" does not.
    return channel.isString() && channel.asString() == "1";
}

// The installer's ad values, read once; never destroyed, as threads that outlive main may ask.
struct CAdExtState {
    std::mutex lock;
    bool known = false;
    Json::Value params;
    bool cafe = false;
};

CAdExtState& AdExtState()
{
    // Allocated once and never deleted; the lock lets only one thread do the first read.
    static auto* state = new CAdExtState;
    std::lock_guard<std::mutex> hold(state->lock);
    if (!state->known) {
        std::wstring text;
        DWORD type = 0;
        CRegistry().ReadString(AdInfoKey(), kAdExtParamsValueName, text, &type);
        std::string utf8 = WStringToUtf8(text);
        Json::Value value;
        // The installer wrote it, so it is outside text: a reader that gives up is no parse.
        if (utf8.empty() || !jsonread::ParseDocument(utf8, &value)) value = Json::Value();
        state->params = value;
        state->cafe = IsCafeChannel(state->params);
        state->known = true;
    }
    return *state;
}

} // namespace

const Json::Value& ParseAdExtParams()
{
    return AdExtState().params;
}

bool CheckPcInternetChannel()
{
    // Recomputed from params on each call, whereas IsPcInternetChannel returns the flag cached at
    // the read.
    return IsCafeChannel(ParseAdExtParams());
}

bool IsPcInternetChannel()
{
    return AdExtState().cafe;
}

void ForgetAdExtParams()
{
    // This call may itself read the values first; the second lock then marks them stale.
    CAdExtState& state = AdExtState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.known = false;
}
