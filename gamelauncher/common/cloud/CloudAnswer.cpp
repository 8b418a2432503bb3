/*
 * Reads the cloud service's JSON answer. ParseCloudAnswer extracts data.dataMap, whose members are
 * texts that ReadLeadingInt and ParseVcRedist then decode. The key functions build the per-game
 * member names once, on first use.
 */
#include "CloudAnswer.h"
#include "StringUtil.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include "models/JsonRead.h"

namespace {

bool ParseJson(const std::string& text, Json::Value& value)
{
    return jsonread::ParseDocument(text, &value);
}

int IntMember(const Json::Value& object, const char* name)
{
    const Json::Value& v = object[name];
    // A member that is missing or not an int reads as 0.
    return v.isInt() ? v.asInt() : 0;
}

} // namespace

bool ParseCloudAnswer(const std::string& body, Json::Value& dataMap)
{
    Json::Value root;
    if (!ParseJson(body, root) || !root.isObject()) return false;
    const Json::Value& data = root["data"];
    if (!data.isObject() || !data["dataMap"].isObject()) return false;
    dataMap = data["dataMap"];
    return true;
}

bool ReadLeadingInt(const std::string& text, int& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on overflow, so errno must be cleared first to tell a fresh ERANGE
    // from an old one.
    errno = 0;
    const long parsed = std::strtol(start, &end, 10);
    // Examples: " 42abc" gives 42, and "abc" fails because no digits were consumed. A number past
    // the long range fails with ERANGE, and one that fits a long but not an int fails the range
    // test.
    if (end == start || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

const std::string& SilentNetTrySwitchKey()
{
    // Built once on first call; C++ makes this initialisation safe from several threads.
    static const std::string key = std::string("silent_nettry_switch_") + LAUNCHER_GAME_ID_TEXT;
    return key;
}

const std::string& VcRedistKey()
{
    static const std::string key = FormatString("vc_redist_%s", LAUNCHER_GAME_ID_TEXT);
    return key;
}

bool ParseVcRedist(const std::string& text, CVcRedistValues& values)
{
    Json::Value object;
    if (!ParseJson(text, object) || !object.isObject()) return false;
    values.switchValue = IntMember(object, "switch");
    values.version1 = IntMember(object, "version1");
    values.version2 = IntMember(object, "version2");
    values.version3 = IntMember(object, "version3");
    values.version4 = IntMember(object, "version4");
    const Json::Value& url = object["download_url"];
    // A non-text download_url leaves downloadUrl empty.
    values.downloadUrl = url.isString() ? url.asString() : "";
    return true;
}
