/*
 * Builds the plain-text lines shown in the diagnosis window. One function gives a block for each
 * probe, read back from the JSON form of its result; the other gives a header of machine and
 * launcher facts. Both use tab-separated "Label: value" lines ended by "\r\n" and return UTF-8
 * strings.
 */
#include "NetTryReport.h"

#include "StringUtil.h"
#include "Win32.h"
#include "identity/DeviceIdentity.h"
#include "probes/NetTryResult.h"
#include "registry/Udid2.h"

std::string FormatNetTryResult(const FNetTryResult& result)
{
    const Json::Value json = NetTryResultToJson(result);
    // Values are taken from the JSON form rather than from the struct fields, so the block shows
    // the same fields that NetTryResultToJson produces. Cost is printed through asInt64, so no
    // fraction appears.
    return "Start Resolve: \t" + json["url"].asString() + "\r\n" + "Connect IP: \t" + json["ip"].asString() + "\r\n" +
           "Type: \t" + json["protocol_str"].asString() + "\r\n" + "Result: \t" +
           std::to_string(json["result"].asInt()) + "\r\n" + "Cost: \t" + std::to_string(json["total_cost"].asInt64()) +
           " ms\r\n";
}

std::string BuildNetTryHeader(bool connected, const std::string& launcherVersion, const std::string& gameId,
                              const std::string& productName)
{
    // All three Windows strings are converted to UTF-8 before joining; UDID2 is looked up under
    // the given registry path.
    const std::string udid2 = WStringToUtf8(GetOrCreateUdid2(L"SOFTWARE\\VEXAORVANE"));
    const std::string uuid = WStringToUtf8(GetSystemUuid());
    const std::string version = WStringToUtf8(GetOsVersion());
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // The time is local time, not UTC, with every field zero-padded to a fixed width.
    const std::string time = FormatString("%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                          now.wMinute, now.wSecond);
    return "Time: \t" + time + "\r\n" + "SystemVersion: \t" + version + "\r\n" + "LauncherVersion: \t" +
           launcherVersion + "\r\n" + "Network Connected: \t" + (connected ? "Yes" : "Not") + "\r\n" + "GameID: \t" +
           gameId + "\r\n" + "ProductName: \t" + productName + "\r\n" + "UDID: \t" + uuid + "\r\n" + "UDID2: \t" +
           udid2 + "\r\n";
}
