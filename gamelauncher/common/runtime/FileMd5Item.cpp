#include "FileMd5Item.h"

#include <json/json.h>

#include <memory>

#include "CAes.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "config/ConfigFileIo.h"
#include "models/JsonRead.h"

std::string BuildFileMd5ItemJson(const FileMd5Item& item)
{
    Json::Value root(Json::objectValue);
    root["strurl"] = item.strurl;
    root["md5"] = item.md5;
    root["name"] = item.name;
    // The styled form: three blanks of indentation, " : " between name and value,
    // non-ASCII characters escaped, a line break after the closing brace.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = false;
    return Json::writeString(builder, root) + "\n";
}

bool ParseFileMd5ItemJson(const std::string& json, FileMd5Item& item)
{
    Json::Value root;
    if (!jsonread::ParseDocument(json, &root)) return false;
    auto member = [&root](const char* name) {
        const Json::Value& value = root.isObject() ? root[name] : Json::Value::nullSingleton();
        return value.isString() ? value.asString() : std::string();
    };
    item.strurl = member("strurl");
    item.name = member("name");
    item.md5 = member("md5");
    return true;
}

int WriteFileMd5List(std::wstring path, std::vector<FileMd5Item> records)
{
    CAes aes;
    std::string text;
    bool complete = true;
    for (const FileMd5Item& record : records) {
        std::string hex;
        if (!aes.Encrypt(hex, BuildFileMd5ItemJson(record))) {
            complete = false;
            break;
        }
        text += hex + "\r\n";
    }
    // Without the cipher key the records cannot be written readably; the old file stays.
    if (complete) {
        std::lock_guard<std::mutex> guard(ConfigFileLock());
        ReplaceConfigFile(path, text);
    }
    return static_cast<int>(records.size());
}

int ReadFileMd5Records(const std::wstring& path, std::vector<FileMd5Item>& records)
{
    records.clear();
    std::string text;
    {
        std::lock_guard<std::mutex> guard(ConfigFileLock());
        if (!ReadConfigFileText(path, text)) return 0;
    }
    CAes aes;
    int count = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string json;
        aes.Decrypt(line, json);
        FileMd5Item item;
        ParseFileMd5ItemJson(json, item);
        records.push_back(item);
        ++count;
    }
    return count;
}

std::wstring GetFileMd5ListPath(const std::wstring& gameVersion)
{
    if (gameVersion.empty()) return std::wstring();
    for (wchar_t c : gameVersion) {
        bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'.' ||
                  c == L'_' || c == L'-';
        if (!ok) return std::wstring();
    }
    std::wstring folder = GetDocumentsSubDir(FormatWString(L"\\%s\\DATA\\", L"" LAUNCHER_GAME_CODE_TEXT).c_str());
    if (folder.empty()) return std::wstring();
    return folder + L"data" + gameVersion;
}
