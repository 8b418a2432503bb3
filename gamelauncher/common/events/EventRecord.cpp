/*
 * Turns one LogDataItem into the text that is posted. The identity and event fields go into kvs,
 * which sits in the single entry of the logs array beside the ids, level and timestamp.
 * WriteCompactJson then writes the whole tree.
 */
#include "events/EventRecord.h"
#include <json/json.h>
#include "StringUtil.h"
#include "events/EventParams.h"

std::string BuildLogDataJson(LogDataItem record)
{
    Json::Value kvs(Json::objectValue);
    kvs["event_id"] = record.event_id;
    kvs["uid"] = "";
    // extensions is stored as a string, so the caller's JSON text is escaped inside the record
    // rather than nested as an object.
    kvs["extensions"] = record.extensions;
    kvs["game_id"] = record.game_id;
    kvs["launcher_version"] = record.launcher_version;
    kvs["page_name"] = record.page_name;
    kvs["log_time"] = record.log_time;
    kvs["udid"] = record.udid;
    kvs["udid2"] = record.udid2;
    kvs["bd_id"] = record.bd_id;
    kvs["pf_ver"] = record.pf_ver;
    kvs["base_board_serial"] = record.base_board_serial;
    kvs["system_uuid"] = record.system_uuid;
    kvs["cpu_serial"] = record.cpu_serial;
    kvs["mac_id"] = record.mac_id;
    kvs["project_name"] = "Quillon";
    kvs["log_type"] = record.log_type;
    kvs["ad_info"] = record.ad_info;
    kvs["media_click_id"] = record.media_click_id;

    Json::Value entry(Json::objectValue);
    entry["log_id"] = record.log_id;
    entry["trace_id"] = record.trace_id;
    // The casts make jsoncpp store 64-bit integers, so level and ts print as whole numbers.
    entry["level"] = static_cast<Json::Int64>(record.level);
    entry["ts"] = static_cast<Json::Int64>(record.ts);
    entry["kvs"] = kvs;

    Json::Value root;
    // Appending to the null member turns it into an array that holds this one entry.
    root["logs"].append(entry);
    return WriteCompactJson(root);
}

std::string MapToJsonString(std::map<std::string, std::string> values)
{
    Json::Value object;
    for (const auto& entry : values) object[entry.first] = entry.second;
    return WriteCompactJson(object);
}

std::string FormatLogTime(const SYSTEMTIME& time)
{
    // The SYSTEMTIME fields are WORDs, promoted to int for %d; for 7 milliseconds the text ends in
    // ".  7".
    return FormatString("%d-%02d-%02d %02d:%02d:%02d.%3d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                        time.wSecond, time.wMilliseconds);
}
