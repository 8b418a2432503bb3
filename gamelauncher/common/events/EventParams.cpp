/*
 * Writes event parameter objects by hand so that members keep their insertion order, which
 * jsoncpp's own objects, sorted by key, do not. Each key and value still goes through jsoncpp's
 * writer.
 */
#include "events/EventParams.h"

std::string WriteCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp write no line breaks and a bare ":" between key and
    // value.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

Json::Value& CEventParams::operator[](const std::string& key)
{
    // Linear search: a repeated key returns the existing value in its first position.
    for (auto& member : m_members)
        if (member.first == key) return member.second;
    m_members.emplace_back(key, Json::Value());
    return m_members.back().second;
}

std::string CEventParams::ToJson() const
{
    std::string text = "{";
    for (const auto& member : m_members) {
        // A comma is needed only once something follows the opening brace.
        if (text.size() > 1) text += ",";
        // The key goes through the same writer as a string, so it is escaped as jsoncpp does.
        text += WriteCompactJson(Json::Value(member.first)) + ":" + WriteCompactJson(member.second);
    }
    return text + "}";
}

std::string EventParamsArrayJson(const std::vector<CEventParams>& objects)
{
    std::string text = "[";
    for (const CEventParams& object : objects) {
        if (text.size() > 1) text += ",";
        text += object.ToJson();
    }
    return text + "]";
}
