#include "probes/NetTryResult.h"

#include "CNetTryHelp.h"
#include "NetTryEvents.h"
#include "StringUtil.h"

namespace {

Json::Int64 WholeMs(double ms)
{
    return static_cast<Json::Int64>(ms);
}

} // namespace

Json::Value NetTryResultToJson(const FNetTryResult& result)
{
    Json::Value json(Json::objectValue);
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
    return json;
}

void PostNetTryResultEvent(const std::string& eventName, const FNetTryResult& result, int retryCount)
{
    Json::Value params;
    if (result.result != 0) {
        params = NetTryResultToJson(result);
    } else {
        params["retry_count"] = retryCount;
        params["status_code"] = result.status_code;
        params["error_msg"] = result.error_msg;
        params["host"] = result.url;
        params["protocol"] = result.protocol;
    }
    // The compact form, ended with a line feed as the library's compact writer ends it.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    PostNetTryEvent(Utf8ToWString(eventName), kNetTryEventPage, Json::writeString(builder, params) + "\n");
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
