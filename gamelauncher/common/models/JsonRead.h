#pragma once

#include <json/json.h>

#include <string>

// Reading rules shared by the service-reply parsers: texts take numbers and booleans as
// their text and null as empty text; an object or array where a text or number is
// expected throws Json::LogicError, which the parsers turn into a failed parse.
namespace jsonread {

// Parses text with comments collected; false on a syntax error or when the reader
// gives up (nesting deeper than its stack limit), root then null.
bool Parse(const std::string& text, Json::Value* root);

// Parses text with the reader's default settings; false, root null, as Parse.
bool ParseDocument(const std::string& text, Json::Value* root);

// The member as text ("" when missing or null).
std::string Text(const Json::Value& object, const char* key);

// The member as int (0 when missing or null).
int Int(const Json::Value& object, const char* key);

// True when the member is there and not null.
bool Present(const Json::Value& object, const char* key);

// True when the member is neither null nor an empty array or object.
bool NotEmpty(const Json::Value& object, const char* key);

} // namespace jsonread
