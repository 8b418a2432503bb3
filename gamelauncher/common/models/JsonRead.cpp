#include "models/JsonRead.h"

#include <memory>

namespace jsonread {

namespace {

// The reader throws on what it will not read (a nesting past its stack limit); that
// is a failed parse like any syntax error.
bool ParseWith(const Json::CharReaderBuilder& builder, const std::string& text, Json::Value* root)
{
    *root = Json::Value();
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        if (reader->parse(text.data(), text.data() + text.size(), root, &errors)) return true;
    } catch (const Json::Exception&) {
    }
    *root = Json::Value();
    return false;
}

} // namespace

bool Parse(const std::string& text, Json::Value* root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    return ParseWith(builder, text, root);
}

bool ParseDocument(const std::string& text, Json::Value* root)
{
    return ParseWith(Json::CharReaderBuilder(), text, root);
}

std::string Text(const Json::Value& object, const char* key)
{
    const Json::Value& v = object[key];
    return v.isNull() ? std::string() : v.asString();
}

int Int(const Json::Value& object, const char* key)
{
    return object[key].asInt();
}

bool Present(const Json::Value& object, const char* key)
{
    return !object[key].isNull();
}

bool NotEmpty(const Json::Value& object, const char* key)
{
    return !object[key].empty();
}

} // namespace jsonread
