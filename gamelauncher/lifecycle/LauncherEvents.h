#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}
class CEventParams;

// The launcher's clock for event costs: the current time as seconds since 1970 times
// 1000 plus the milliseconds.
int64_t CurrentTimeMs();

// value in jsoncpp's compact form ("" for a null value), as event parameters travel.
std::string CompactJson(const Json::Value& value);
// An event's parameters in their members' order (the events' one writer).
std::string CompactJson(const CEventParams& params);

// Posts eventId on the main window's page "launcher_mainInterface" through the event
// reporter: on a thread of its own when async, else in place (sent or queued before it
// returns). Any thread.
void PostMainEvent(bool async, const std::wstring& eventId, const std::string& params = "");

// One event as the event reporter takes it: id, page and the compact JSON parameters.
struct LauncherEvent {
    std::wstring id;
    std::wstring page;
    std::string params;
};

// The event on the main window's page.
LauncherEvent MainEvent(const std::wstring& eventId, const Json::Value& params);
LauncherEvent MainEvent(const std::wstring& eventId, const CEventParams& params);
// The compact JSON of params with "cost" = nowMs - startTimeMs added last.
std::string ParamsWithCost(Json::Value params, int64_t startTimeMs, int64_t nowMs);
// The same in the members' order, "cost" after them unless it has a place already.
std::string ParamsWithCost(CEventParams params, int64_t startTimeMs, int64_t nowMs);

// Posts event through the event reporter, on a thread of its own when async. Any thread.
void PostLauncherEvent(bool async, const LauncherEvent& event);
