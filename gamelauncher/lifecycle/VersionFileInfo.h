#pragma once
#include <cstdint>
#include <string>

// One game file listed in the repair's version file "version_files.json".
struct VersionFileInfo {
    std::string localPath; // install folder + "file" with '\' separators (UTF-8)
    int64_t size = 0;
    std::string md5; // upper-case hexadecimal, as listed
    std::string file;
    std::string url;       // the game-file base address + "/" + file
    std::string backupUrl; // the backup base address + "/" + file
    int timestamp = 0;
};
