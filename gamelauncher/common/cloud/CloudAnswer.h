#pragma once
#include <json/value.h>
#include <string>

// The redistributable's values of an answer: a missing member gives 0 or "".
struct CVcRedistValues {
    int switchValue = 0;
    int version1 = 0, version2 = 0, version3 = 0, version4 = 0;
    std::string downloadUrl;
};

// The data map of an answer: false when the body is no JSON object with an object
// data.dataMap.
bool ParseCloudAnswer(const std::string& body, Json::Value& dataMap);

// The decimal integer at the start of text, as atoi reads it: leading blanks and a
// sign allowed, 0 without digits. False (value untouched) when there are no digits
// or the number is outside the int range.
bool ReadLeadingInt(const std::string& text, int& value);

// The member name of the silent diagnosis switch and of the redistributable values.
const std::string& SilentNetTrySwitchKey();
const std::string& VcRedistKey();

// The redistributable's object text; false when it is no JSON object. Members that
// are no numbers (or no text, for download_url) count as missing.
bool ParseVcRedist(const std::string& text, CVcRedistValues& values);
