/*
 * Serves a game folder for file-by-file repair. BuildDemoVersionFile lists every regular file
 * below the folder with its size and upper-case MD5 under game_version, and the file routes send a
 * file only when its normalized name is one of those listed names. The main and backup addresses
 * share the same two handlers, and each request reads the folder again, so changes on disk show at
 * once.
 */
#include "DemoRepairRoutes.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "CMD5.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string UpperMd5(const std::string& bytes)
{
    CMD5 md5;
    md5.UpdateString(bytes);
    std::string hex = md5.HexDigest();
    // Turns each hex digit into upper case.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    return hex;
}

// The regular files below folder as "/"-separated relative names, sorted.
std::vector<std::string> ListedFiles(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    // An error ends the walk early, and the files found so far are still returned, sorted.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // generic_string gives "/" separators, so a file in the data folder is listed as
        // "data/level1.pak".
        if (it->is_regular_file(error)) files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The file that name (decoded, "/"-separated) names inside folder; false for anything that
// is not a listed file of the folder (absolute names, "..", links out of it).
bool ListedPath(const fs::path& folder, const std::string& name, fs::path& path)
{
    const fs::path relative = fs::path(name).lexically_normal();
    // "data/../data/level1.pak" normalizes to "data/level1.pak" and goes on; "../secret" begins
    // with ".." and is refused.
    if (name.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..") return false;
    const std::vector<std::string> files = ListedFiles(folder);
    // The binary search relies on ListedFiles sorting; a name outside the listing gets 404 even if
    // the path exists.
    if (!std::binary_search(files.begin(), files.end(), relative.generic_string())) return false;
    path = folder / relative;
    return true;
}

} // namespace

std::string BuildDemoVersionFile(const std::string& gameFolder, const std::string& gameVersion)
{
    Json::Value root;
    root["game_version"] = gameVersion;
    Json::Value& list = root["version_files"];
    list = Json::Value(Json::arrayValue);
    for (const std::string& file : ListedFiles(gameFolder)) {
        const std::string bytes = ReadAll(fs::path(gameFolder) / file);
        Json::Value entry;
        entry["file"] = file;
        entry["md5"] = UpperMd5(bytes);
        // The size is the byte count actually read.
        entry["size"] = Json::Int64(bytes.size());
        // A fixed timestamp keeps the answer for unchanged files the same on every call.
        entry["timestamp"] = 1700000000;
        list.append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root);
}

void AddDemoRepairRoutes(httplib::Server& server, const std::string& gameFolder, const std::string& gameVersion)
{
    const auto versionFile = [gameFolder, gameVersion](const httplib::Request&, httplib::Response& response) {
        response.set_content(BuildDemoVersionFile(gameFolder, gameVersion), "application/json");
    };
    const auto file = [gameFolder](const httplib::Request& request, httplib::Response& response) {
        fs::path path;
        // matches[1] is everything after "files/" and may contain "/".
        if (!ListedPath(gameFolder, request.matches[1], path)) {
            response.status = 404;
            return;
        }
        // The whole file is read into memory for each request.
        response.set_content(ReadAll(path), "application/octet-stream");
    };
    server.Get("/repair/version_files.json", versionFile);
    server.Get("/backup/repair/version_files.json", versionFile);
    server.Get("/repair/files/(.+)", file);
    server.Get("/backup/repair/files/(.+)", file);
}
