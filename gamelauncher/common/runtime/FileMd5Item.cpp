/*
 * Stores the unpack records of a game version. Each record becomes JSON text, is enciphered by
 * CAes into a hex line ending in CR LF, and the whole file is replaced under the shared
 * config-file lock. Reading loads the text under that lock, then deciphers and parses each line
 * without it, and every line becomes a record. GetFileMd5ListPath builds the file's name from a
 * version and refuses any version that is not a plain file-name fragment.
 */
#include "FileMd5Item.h"

#include <json/json.h>

#include <memory>

#include "CAes.h"
#include "Logger.h"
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
        // A top level that is not an object gives null for every member, so all three texts come
        // out empty instead of indexing an array or a scalar.
        const Json::Value& value = root.isObject() ? root[name] : Json::Value::nullSingleton();
        return value.isString() ? value.asString() : std::string();
    };
    item.strurl = member("strurl");
    item.name = member("name");
    item.md5 = member("md5");
    return true;
}

bool WriteFileMd5Records(const std::wstring& path, const std::vector<FileMd5Item>& records)
{
    CAes aes;
    std::string text;
    for (const FileMd5Item& record : records) {
        std::string hex;
        // Without the cipher key the records cannot be written readably; the old file stays.
        if (!aes.Encrypt(hex, BuildFileMd5ItemJson(record))) {
            LOG_ERROR_W(L"the unpack records are not written, the cipher has no key: " + path);
            return false;
        }
        text += hex + "\r\n";
    }
    // Every record is enciphered before the lock is taken, so a missing key returns early and the
    // old file stays intact.
    std::lock_guard<std::mutex> guard(ConfigFileLock());
    if (ReplaceConfigFile(path, text)) return true;
    LOG_ERROR_W(FormatWString(L"writing the unpack records failed (error %lu): ", GetLastError()) + path);
    return false;
}

int WriteFileMd5List(std::wstring path, std::vector<FileMd5Item> records)
{
    // The count is records.size() whatever the write's outcome.
    WriteFileMd5Records(path, records);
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
        // pos moves past the line feed. A text ending in '\n' makes pos reach size(), so it gives
        // no empty last record.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string json;
        aes.Decrypt(line, json);
        FileMd5Item item;
        // The results are not checked: a line that does not decipher leaves the fresh item empty,
        // yet it is still pushed and counted.
        ParseFileMd5ItemJson(json, item);
        records.push_back(item);
        ++count;
    }
    return count;
}

std::wstring GetFileMd5ListPath(const std::wstring& gameVersion)
{
    // A trailing dot is dropped by Windows: "data1.2." would be the records of 1.2.
    if (gameVersion.empty() || gameVersion.size() > kMaxRecordsVersionLength || gameVersion.back() == L'.')
        return std::wstring();
    for (wchar_t c : gameVersion) {
        bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'.' ||
                  c == L'_' || c == L'-';
        if (!ok) return std::wstring();
    }
    std::wstring folder = GetDocumentsSubDir(FormatWString(L"\\%s\\DATA\\", L"" LAUNCHER_GAME_CODE_TEXT).c_str());
    if (folder.empty()) return std::wstring();
    return folder + L"data" + gameVersion;
}
