/*
 * Carries out one cloud configuration request against an ICloudConfigTarget. Request builds the
 * query from the target's identity and fetches the answer over HTTP. It then hands the data map to
 * three appliers in turn, each reading only its own members. RunCloudConfigRequest wraps Request
 * so that a std::exception is logged instead of escaping, and runs the callback afterwards.
 */
#include "CloudConfigRequest.h"
#include "CloudQuery.h"
#include "Logger.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

namespace {

// The request's lines name the request as their function, whatever thread writes them.
void Log(int line, const std::string& message)
{
    CLogger::GetInstance().Write(2, LAUNCHER_SOURCE_FILE, line, "CCloudConfiguration::GetVCCloudConf", message);
}

void ApplySilentSwitch(const Json::Value& dataMap, ICloudConfigTarget& target)
{
    const Json::Value& value = dataMap[SilentNetTrySwitchKey()];
    // A non-text switch, like a missing one, leaves the stored switch unchanged.
    if (!value.isString()) return;
    int number = 0;
    // A text without a leading number changes nothing: the old switch stays.
    if (!ReadLeadingInt(value.asString(), number)) return;
    target.StoreSilentSwitch(number);
}

void ApplyVcRedist(const Json::Value& dataMap, ICloudConfigTarget& target)
{
    // Checked separately from the lookup so a missing member gets its own log line, distinct from
    // one that fails to parse.
    if (!dataMap.isMember(VcRedistKey())) {
        Log(__LINE__, "VC云配解析中不存在对应的VC字段!" + VcRedistKey());
        return;
    }
    const Json::Value& value = dataMap[VcRedistKey()];
    CVcRedistValues values;
    if (!value.isString() || !ParseVcRedist(value.asString(), values)) {
        Log(__LINE__, "VC云配解析失败!");
        return;
    }
    target.StoreVcRedist(values);
}

void Request(ICloudConfigTarget& target, const std::wstring& address)
{
    const std::wstring osFull = target.OsVersion();
    // Only the part before the first dot is sent, so "10.0.19045" becomes "10".
    const std::string osVersion = CloudOsVersion(osFull);
    const std::string query = BuildCloudQuery(CloudQueryValues(target.NewRequestId(), target.DeviceId(), osVersion));
    // In this wide format, %s takes the wide address and %S the narrow query, following
    // Microsoft's width rules.
    const std::wstring url = FormatWString(L"%s?%S", address.c_str(), query.c_str());
    // Cleared before the service is asked, so any outcome that never reaches game_log_path ends
    // with no folder set.
    target.SetGameLogFolder("");
    Log(__LINE__, FormatString("VC请求链接:%s 获取的WIN版本：%s  截取的win版本: %s", WStringToUtf8(url).c_str(),
                               WStringToUtf8(osFull).c_str(), osVersion.c_str()));
    CCurlHelper curl;
    std::string body;
    // Any nonzero result counts as unreachable and posts the failure event; an unparsable answer
    // below posts none.
    if (curl.HttpGet(WStringToUtf8(url), &body) != 0) {
        Log(__LINE__, "VC云配请求失败!");
        target.PostRequestFailed();
        return;
    }
    Log(__LINE__, "VC云配请求成功!");
    Json::Value dataMap;
    if (!ParseCloudAnswer(body, dataMap)) {
        Log(__LINE__, "VC云配解析失败!");
        return;
    }
    // The three appliers are independent: each reads only its own members, so one missing or bad
    // member does not stop the others.
    ApplyGameLogCloudValues(dataMap, target);
    ApplySilentSwitch(dataMap, target);
    ApplyVcRedist(dataMap, target);
}

} // namespace

void ApplyGameLogCloudValues(const Json::Value& dataMap, ICloudConfigTarget& target)
{
    const Json::Value& logSwitch = dataMap["game_log_switch"];
    if (logSwitch.isString()) {
        int value = 0;
        // The result is ignored, so a text without a leading number sets the switch to 0.
        ReadLeadingInt(logSwitch.asString(), value);
        target.SetGameLogSwitch(value);
    }
    const Json::Value& path = dataMap["game_log_path"];
    // "0" counts as no folder, as does an empty text.
    if (path.isString() && !path.asString().empty() && path.asString() != "0") {
        // A refused folder is not saved: the folder of the last run stays in the file.
        if (target.SetGameLogFolder(path.asString())) target.SaveCloudConfig();
    }
}

void RunCloudConfigRequest(ICloudConfigTarget& target, const std::wstring& address,
                           const std::function<void()>& callback)
{
    try {
        Request(target, address);
    } catch (const std::exception& e) {
        Log(__LINE__, std::string("VC云配请求失败! ") + e.what());
    }
    // Runs after a success, after a handled failure and after a caught std::exception. Any other
    // exception leaves before this line.
    if (callback) callback();
}
