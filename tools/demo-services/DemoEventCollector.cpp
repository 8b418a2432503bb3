/*
 * Checks a posted event record and turns it into lines to log: the signature is compared first,
 * then the body is parsed and each entry of logs is read in turn. Refuse builds the failing
 * report, and Text reads string fields, giving "" for missing or non-string ones.
 */
#include "DemoEventCollector.h"

#include <json/json.h>

#include <memory>

#include "DigestUtil.h"

namespace {

DemoEventReport Refuse(const std::string& why)
{
    DemoEventReport report;
    report.refusal = why;
    return report;
}

std::string Text(const Json::Value& object, const char* name)
{
    const Json::Value& value = object[name];
    return value.isString() ? value.asString() : std::string();
}

} // namespace

DemoEventReport ReadEventRecord(const std::string& body, const std::string& signature)
{
    if (signature.empty()) return Refuse("the V-Sign header is missing");
    // The signature is checked before parsing, so an unsigned or altered body is refused without
    // ever being read as JSON.
    if (signature != Sha256Base64(body)) return Refuse("the V-Sign header does not match the body");

    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string problem;
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &problem))
        return Refuse("the body is no JSON: " + problem);
    // isObject is tested first, so the record is only indexed by name once it is known to be an
    // object.
    if (!root.isObject() || !root["logs"].isArray() || root["logs"].empty())
        return Refuse("the body has no \"logs\" array with an entry");

    DemoEventReport report;
    for (const Json::Value& entry : root["logs"]) {
        const Json::Value kvs = entry.isObject() ? entry["kvs"] : Json::Value();
        const std::string eventId = kvs.isObject() ? Text(kvs, "event_id") : std::string();
        // One entry without a text event_id refuses the whole record and discards the lines
        // already built; a numeric event_id counts as missing, since Text gives "" for it.
        if (eventId.empty()) return Refuse("an entry of \"logs\" has no kvs.event_id");
        std::string line = "received event " + eventId + " log_id " + Text(entry, "log_id");
        const std::string extensions = Text(kvs, "extensions");
        if (!extensions.empty()) line += " extensions " + extensions;
        report.lines.push_back(line);
    }
    report.accepted = true;
    return report;
}
