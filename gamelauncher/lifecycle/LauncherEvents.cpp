/*
 * Builds and posts the launcher's events on the main window's page through the CCountData
 * reporter, and supplies the millisecond clock and compact JSON their parameters and "cost" field
 * use.
 */
#include "LauncherEvents.h"

#include "LauncherConstants.h"
#include "events/CCountData.h"
#include "events/EventParams.h"

#include <Win32.h>
#include <json/json.h>

int64_t CurrentTimeMs()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    // FILETIME splits its count of 100-nanosecond ticks over two 32-bit halves; the high half is
    // shifted up and the low half ORed in to rebuild the 64-bit count.
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Subtracting the constant moves the count to the header's clock base, and dividing by 10000
    // turns ticks into milliseconds.
    return (ticks - 116444736000000000LL) / 10000;
}

std::string CompactJson(const Json::Value& value)
{
    // A null value gives "" without calling the writer, so an event without parameters carries an
    // empty string.
    if (value.isNull()) return std::string();
    return WriteCompactJson(value);
}

std::string CompactJson(const CEventParams& params)
{
    return params.ToJson();
}

void PostMainEvent(bool async, const std::wstring& eventId, const std::string& params)
{
    CCountData::GetInstance()->PostLogData_New(async, eventId, kMainEventPage, params);
}

LauncherEvent MainEvent(const std::wstring& eventId, const Json::Value& params)
{
    return LauncherEvent{eventId, kMainEventPage, CompactJson(params)};
}

LauncherEvent MainEvent(const std::wstring& eventId, const CEventParams& params)
{
    return LauncherEvent{eventId, kMainEventPage, params.ToJson()};
}

std::string ParamsWithCost(CEventParams params, int64_t startTimeMs, int64_t nowMs)
{
    params["cost"] = Json::Int64(nowMs - startTimeMs);
    return params.ToJson();
}

std::string ParamsWithCost(Json::Value params, int64_t startTimeMs, int64_t nowMs)
{
    params["cost"] = Json::Int64(nowMs - startTimeMs);
    return CompactJson(params);
}

void PostLauncherEvent(bool async, const LauncherEvent& event)
{
    CCountData::GetInstance()->PostLogData_New(async, event.id, event.page, event.params);
}
