/*
 * Builds a launcher update installer and serves it over HTTP. MakeDemoLauncherUpdate writes the
 * installer into a folder and records its version, name, path, MD5 and size in a
 * DemoLauncherUpdate. WithLauncherInfo copies those facts into a version answer's
 * data.launcher_info, with addresses under the main and backup routes. AddDemoLauncherUpdateRoutes
 * registers both routes, which ask the current callback on every request, so the offered update
 * can change while the server runs. The fileName put into the addresses must equal the name
 * requested, or ServeInstaller answers 404.
 */
#include "DemoLauncherUpdate.h"

#include <httplib.h>
#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "CMD5.h"
#include "DemoInstallerPayload.h"

namespace {

const char kInstallerName[] = "LauncherSetup";
const char kLauncherProgram[] = "Launcher";

// Empty indentation makes the JSON writer put the whole value on one line.
std::string CompactUpdate(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// Answers 404 unless current offers an update, name equals its fileName exactly and the installer
// path is a regular file; the size stat reports here becomes the declared content length.
void ServeInstaller(const std::function<bool(DemoLauncherUpdate&)>& current, const std::string& name,
                    httplib::Response& response)
{
    DemoLauncherUpdate update;
    struct stat info {};
    if (!current || !current(update) || name != update.fileName || stat(update.installerPath.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        response.status = 404;
        response.set_content("no such installer", "text/plain");
        return;
    }
    // The stream is shared so the provider lambda, which httplib may call several times after this
    // function returns, keeps it open.
    auto file = std::make_shared<std::ifstream>(update.installerPath, std::ios::binary);
    response.set_header("Accept-Ranges", "bytes");
    response.set_content_provider(static_cast<size_t>(info.st_size), "application/octet-stream",
                                  [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // Each call reads at most 64 KiB and httplib calls again for
                                      // the rest; for a range request, offset starts at the range
                                      // start.
                                      std::vector<char> block(std::min<size_t>(length, 64 * 1024));
                                      // clear resets the end-of-file and fail bits left by an
                                      // earlier short read, so seekg works on the next call.
                                      file->clear();
                                      file->seekg(static_cast<std::streamoff>(offset));
                                      file->read(block.data(), static_cast<std::streamsize>(block.size()));
                                      const size_t got = static_cast<size_t>(file->gcount());
                                      // Returning false when nothing was read ends the transfer,
                                      // for example when the file became shorter than the size
                                      // stat reported.
                                      return got > 0 && sink.write(block.data(), got);
                                  });
}

} // namespace

bool MakeDemoLauncherUpdate(const std::string& installerProgram, const std::string& newLauncher,
                            const std::string& targetFolder, const std::string& version, const std::string& folder,
                            DemoLauncherUpdate& update, std::string& error)
{
    // An existing folder is fine here; a folder that cannot be made shows up as
    // WriteDemoInstaller's failure.
    mkdir(folder.c_str(), 0755);
    DemoLauncherUpdate made;
    made.version = version;
    made.fileName = kInstallerName;
    made.installerPath = folder + "/" + kInstallerName;
    const DemoInstallerManifest manifest{version, targetFolder, kLauncherProgram};
    if (!WriteDemoInstaller(installerProgram, newLauncher, manifest, made.installerPath, error)) return false;
    // Makes the installer executable so it can be started directly.
    chmod(made.installerPath.c_str(), 0755);
    std::ifstream in(made.installerPath, std::ios::binary);
    CMD5 digest;
    // The hash is taken over the written file, the same bytes ServeInstaller later sends.
    digest.UpdateFile(in);
    made.md5 = digest.HexDigest();
    struct stat info {};
    // An empty digest means the file could not be read back.
    if (made.md5.empty() || stat(made.installerPath.c_str(), &info) != 0) {
        error = "cannot hash " + made.installerPath;
        return false;
    }
    made.size = static_cast<long long>(info.st_size);
    // update is assigned only on success, so any failure leaves the caller's previous update
    // unchanged.
    update = made;
    return true;
}

std::string WithLauncherInfo(const std::string& answer, const DemoLauncherUpdate& update, const std::string& baseUrl)
{
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(answer);
    // A parse failure, a non-object or an answer without a data object is returned unchanged,
    // without launcher_info.
    if (!Json::parseFromStream(reader, in, &root, &errors) || !root.isObject() || !root["data"].isObject())
        return answer;
    // operator[] creates launcher_info when it is absent and overwrites these fields when they
    // exist.
    Json::Value& info = root["data"]["launcher_info"];
    info["launcher_version"] = update.version;
    info["launcher_md5"] = update.md5;
    // The size goes out as a string: 123456 becomes "123456".
    info["launcher_size"] = std::to_string(update.size);
    info["launcher_url"] = baseUrl + "/launcher/" + update.fileName;
    info["launcher_url_backup"] = baseUrl + "/backup/launcher/" + update.fileName;
    return CompactUpdate(root);
}

void AddDemoLauncherUpdateRoutes(httplib::Server& server, std::function<bool(DemoLauncherUpdate&)> current)
{
    // The capture group is a single path segment, so a name containing "/" never reaches
    // ServeInstaller.
    server.Get("/launcher/([^/]+)", [current](const httplib::Request& request, httplib::Response& response) {
        ServeInstaller(current, request.matches[1], response);
    });
    server.Get("/backup/launcher/([^/]+)", [current](const httplib::Request& request, httplib::Response& response) {
        ServeInstaller(current, request.matches[1], response);
    });
}
