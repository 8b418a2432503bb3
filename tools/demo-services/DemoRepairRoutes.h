#pragma once
#include <httplib.h>

#include <string>

// The repair's side of the demo services: "version_files.json" listing every file of the
// demo game's folder (a Linux path) with its upper-case MD5 and size, at
// "/repair/version_files.json" and "/backup/repair/version_files.json", and each listed
// file at "/repair/files/<file>" and "/backup/repair/files/<file>" (percent-encoded UTF-8
// names, "/" between folders). Only files inside the folder are served.
void AddDemoRepairRoutes(httplib::Server& server, const std::string& gameFolder, const std::string& gameVersion);

// The version file of gameFolder as the services give it.
std::string BuildDemoVersionFile(const std::string& gameFolder, const std::string& gameVersion);
