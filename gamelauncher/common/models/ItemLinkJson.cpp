/*
 * Writes the four link values as one compact JSON line and reads such a line back under the shared
 * jsonread rules.
 */
#include "models/ItemLinkJson.h"

#include <json/json.h>

#include "models/JsonRead.h"

void BuildItemLinkJson(std::string& out, int index, int titleIndex, std::string url, std::string id)
{
    out.clear();
    Json::Value link(Json::objectValue);
    link["url"] = url;
    link["id"] = id;
    link["index"] = index;
    link["title_index"] = titleIndex;
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the whole object on one line, so the appended line feed ends the
    // only line.
    builder["indentation"] = "";
    out = Json::writeString(builder, link) + "\n";
}

bool ParseItemLinkJson(std::string& url, std::string& id, int& index, int& titleIndex, std::string text)
{
    url.clear();
    id.clear();
    try {
        Json::Value root;
        if (!jsonread::Parse(text, &root)) return false;
        std::string u = jsonread::Text(root, "url");
        std::string i = jsonread::Text(root, "id");
        int n = jsonread::Int(root, "index");
        int t = jsonread::Int(root, "title_index");
        // Results are copied out only after all four reads succeed, so a member of the wrong kind,
        // or a top-level value that is not an object, throws before index and titleIndex change.
        url = u;
        id = i;
        index = n;
        titleIndex = t;
        return true;
    } catch (const Json::Exception&) {
        return false;
    }
}
