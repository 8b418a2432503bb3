#pragma once

#include <functional>
#include <string>

namespace httplib {
class Server;
}

// A newer launcher as the demo services offer it: the demo installer carrying a launcher
// program, served below "/launcher/" and again below "/backup/launcher/", and named in
// the version answer's launcher_info with its MD5.
struct DemoLauncherUpdate {
    std::string version;       // the offered launcher version
    std::string installerPath; // the installer file (a Linux path)
    std::string fileName;      // its name in the addresses ("LauncherSetup")
    std::string md5;           // lower-case hex of the installer file
    long long size = 0;
};

// Makes the installer in folder: the installer program followed by the launcher program
// newLauncher, which it puts into targetFolder as its program "Launcher" when started
// with "/S=update". False with error when a file cannot be read or written.
bool MakeDemoLauncherUpdate(const std::string& installerProgram, const std::string& newLauncher,
                            const std::string& targetFolder, const std::string& version, const std::string& folder,
                            DemoLauncherUpdate& update, std::string& error);

// The version answer (compact JSON) with data.launcher_info offering update, its
// installer at baseUrl + "/launcher/" and, as the backup, "/backup/launcher/"; the answer
// as it was when it is not a JSON object with data.
std::string WithLauncherInfo(const std::string& answer, const DemoLauncherUpdate& update, const std::string& baseUrl);

// Serves the installer of current (asked on each request; false while none is offered,
// then 404) below "/launcher/" and "/backup/launcher/", with HEAD and byte ranges; any
// other name is 404.
void AddDemoLauncherUpdateRoutes(httplib::Server& server, std::function<bool(DemoLauncherUpdate&)> current);
