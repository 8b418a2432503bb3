#include "models/JsonRead.h"

#include <memory>

namespace jsonread {

bool Parse(const std::string& text, Json::Value* root)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    *root = Json::Value();
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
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
