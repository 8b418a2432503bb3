#pragma once
#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

// The parameters of one event: a JSON object whose members keep the order in which they
// were first set, as the events list them. Every event's object parameters are written
// by this one writer, in jsoncpp's compact form (each value exactly as jsoncpp writes
// it, no blanks, no line feed).
class CEventParams {
public:
    // The member key, appended as null when it is new; setting it again keeps its place.
    Json::Value& operator[](const std::string& key);
    // Whether no member was set.
    bool Empty() const { return m_members.empty(); }
    // The compact JSON object text, members in their order: {"a":1,"b":"x"}; {} when empty.
    std::string ToJson() const;

private:
    std::vector<std::pair<std::string, Json::Value>> m_members;
};

// value in jsoncpp's compact form (no blanks, no line feed), as events and their records
// are written.
std::string WriteCompactJson(const Json::Value& value);

// The compact JSON array text of objects, each in its members' order: [{...},{...}].
std::string EventParamsArrayJson(const std::vector<CEventParams>& objects);
