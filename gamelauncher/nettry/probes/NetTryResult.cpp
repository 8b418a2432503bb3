/*
 * Turns a probe's FNetTryResult into a JSON object or into an event's parameters, and posts the
 * probe event. FillResult serves both forms, so the JSON and a success event carry the same keys
 * in the same order. A failed probe reports a smaller set of fields plus the retry count.
 * ReportNetTryResult is the guarded entry point: it checks the diagnosis's stop flag before
 * posting. GetUrlHost cuts the host out of an address.
 */
#include "probes/NetTryResult.h"

#include "CNetTryHelp.h"
#include "NetTryEvents.h"
#include "StringUtil.h"
#include "events/EventParams.h"

namespace {

// The cast truncates toward zero, so 12.9 ms becomes 12 and the unmeasured -1 stays -1.
Json::Int64 WholeMs(double ms)
{
    return static_cast<Json::Int64>(ms);
}

} // namespace

namespace {

// The result's members in their order, into a JSON value or an event's parameters.
template <class Object>
void FillResult(Object& json, const FNetTryResult& result)
{
    json["result"] = result.result;
    json["ip"] = result.ip;
    json["url"] = result.url;
    json["protocol_str"] = result.protocol_str;
    json["dns_cost"] = WholeMs(result.dns_cost);
    json["connect_cost"] = WholeMs(result.connect_cost);
    json["total_cost"] = WholeMs(result.total_cost);
    json["ping_cost"] = WholeMs(result.ping_cost);
    json["status_code"] = result.status_code;
    json["error_msg"] = result.error_msg;
}

} // namespace

Json::Value NetTryResultToJson(const FNetTryResult& result)
{
    Json::Value json(Json::objectValue);
    FillResult(json, result);
    return json;
}

void PostNetTryResultEvent(const std::string& eventName, const FNetTryResult& result, int retryCount)
{
    CEventParams params;
    // Any nonzero result counts as a success here, not only 1.
    if (result.result != 0) {
        FillResult(params, result);
    } else {
        params["retry_count"] = retryCount;
        params["status_code"] = result.status_code;
        params["error_msg"] = result.error_msg;
        params["host"] = result.url;
        params["protocol"] = result.protocol;
    }
    // The compact form, ended with a line feed as the library's compact writer ends it.
    PostNetTryEvent(Utf8ToWString(eventName), kNetTryEventPage, params.ToJson() + "\n");
}

void ReportNetTryResult(std::string eventName, FNetTryResult result, int retryCount)
{
    if (CNetTryHelp::GetInstance()->m_stop) return;
    PostNetTryResultEvent(eventName, result, retryCount);
}

std::string GetUrlHost(const std::string& url)
{
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find_first_of("/:", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
