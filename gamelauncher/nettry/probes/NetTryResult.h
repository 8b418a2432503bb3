#pragma once
#include <json/json.h>

#include <string>

#include "probes/FNetTryResult.h"

// The JSON object of a result: result, ip, url, protocol_str, the four costs as whole
// milliseconds (truncated toward zero), status_code and error_msg.
Json::Value NetTryResultToJson(const FNetTryResult& result);

// The event of one probe (page "probe_network"): a success carries the result's JSON,
// a failure retry_count, status_code, error_msg, host and protocol. Nothing is posted
// once the process-wide diagnosis has been stopped. Any thread.
void ReportNetTryResult(std::string eventName, FNetTryResult result, int retryCount);
// The event itself, whatever the stop flag says.
void PostNetTryResultEvent(const std::string& eventName, const FNetTryResult& result, int retryCount);

// The host part of url: after "://" (or from the start) up to the first '/' or ':'.
std::string GetUrlHost(const std::string& url);
