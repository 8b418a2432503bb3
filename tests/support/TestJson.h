#pragma once
#include <json/value.h>

#include <string>

namespace testsupport {

// Parses JSON text; null for an empty text, and a test failure when it is not JSON.
Json::Value ParseJson(const std::string& text);

} // namespace testsupport
