/*
 * Builds the demo services' JSON answers with jsoncpp: each function fills a Json::Value tree and
 * passes it through Compact, so every answer is a single line with no indentation. The version
 * answer derives all its download addresses from baseUrl and the package's or patch's file name.
 * The cloud configuration is fixed, and the status answer carries only a code and a message.
 */
#include "DemoAnswers.h"

#include <json/json.h>

#include "cloud/CloudAnswer.h"

namespace {

// An empty indentation makes the writer put the whole object on one line, as in
// {"code":0,"message":"ok"}.
std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

} // namespace

std::string BuildVersionAnswer(const DemoPackage& package, const std::string& baseUrl, const DemoPatch* patch)
{
    Json::Value root;
    root["code"] = 0;
    root["message"] = "ok";
    Json::Value& data = root["data"];
    data["game_id"] = LAUNCHER_GAME_ID_TEXT;
    data["game_name"] = "Qartex";
    data["game_version"] = package.version;
    Json::Value& game = data["game_package"];
    game["game_exe"] = "QARTEX.exe";
    game["package_md5"] = package.md5;
    // Sizes are converted to Json::Int64 so they take jsoncpp's 64-bit integer form.
    game["package_size"] = Json::Int64(package.size);
    game["package_uncompress_size"] = Json::Int64(package.unpackedSize);
    game["package_url"] = baseUrl + "/packages/" + package.fileName;
    game["package_url_backup"] = baseUrl + "/backup/packages/" + package.fileName;
    // The repair's version file and the game's files, one by one (DemoRepairRoutes).
    Json::Value& repair = data["game_repair_config"];
    repair["config_url"] = baseUrl + "/repair/version_files.json";
    repair["config_url_backup"] = baseUrl + "/backup/repair/version_files.json";
    repair["game_file_url"] = baseUrl + "/repair/files";
    repair["game_file_url_backup"] = baseUrl + "/backup/repair/files";
    Json::Value& diffs = data["diff_packages"];
    // Set to an empty array first so that diff_packages appears as [] when patch is null, rather
    // than being absent.
    diffs = Json::Value(Json::arrayValue);
    if (patch) {
        Json::Value diff;
        diff["diff_version"] = patch->fromVersion;
        diff["diff_package_md5"] = patch->md5;
        diff["diff_package_size"] = Json::Int64(patch->size);
        diff["diff_package_uncompress_size"] = Json::Int64(patch->unpackedSize);
        diff["diff_package_url"] = baseUrl + "/packages/" + patch->fileName;
        diff["diff_package_url_backup"] = baseUrl + "/backup/packages/" + patch->fileName;
        diffs.append(diff);
    }
    return Compact(root);
}

std::string BuildCloudConfigAnswer()
{
    // The service carries the redistributable's values as the text of an object.
    Json::Value vcRedist;
    vcRedist["switch"] = 0;
    vcRedist["version1"] = 14;
    vcRedist["version2"] = 38;
    vcRedist["version3"] = 33135;
    vcRedist["version4"] = 0;
    vcRedist["download_url"] = "";

    Json::Value root;
    root["code"] = 0;
    root["message"] = "success";
    Json::Value& dataMap = root["data"]["dataMap"];
    dataMap[SilentNetTrySwitchKey()] = "0";
    // Stored as a string: the object is compacted into text, so the client finds a JSON string
    // inside data.dataMap that it must parse a second time.
    dataMap[VcRedistKey()] = Compact(vcRedist);
    dataMap["game_log_switch"] = "0";
    dataMap["game_log_path"] = "0";
    return Compact(root);
}

std::string BuildStatusAnswer(int code, const std::string& message)
{
    Json::Value root;
    root["code"] = code;
    root["message"] = message;
    return Compact(root);
}
