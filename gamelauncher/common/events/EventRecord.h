#pragma once
#include <Win32.h>
#include <map>
#include <string>
#include "events/LogDataItem.h"

// The record text that is posted and queued: {"logs":[entry]} in jsoncpp's compact
// form, members in ascending name order, no line feed at the end.
std::string BuildLogDataJson(LogDataItem record);

// A JSON object with one string member per entry, in key order, in the same compact
// form; an empty map gives "null".
std::string MapToJsonString(std::map<std::string, std::string> values);

// Local time as the records print it: "%d-%02d-%02d %02d:%02d:%02d.%3d" (the
// milliseconds padded with blanks).
std::string FormatLogTime(const SYSTEMTIME& time);
