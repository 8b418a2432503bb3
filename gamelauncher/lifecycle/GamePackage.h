#pragma once
#include <string>
#include <vector>

// The one package of the current version answer that the installed game needs: the
// full game package or one update patch, with where it lies locally.
struct GamePackage {
    std::string url;                     // download address (UTF-8); empty when nothing is needed
    std::vector<std::string> backupUrls; // tried in order after url fails
    int backupIndex = -1;                // backup on which a download was paused; -1 otherwise
    std::string md5;                     // the answer's MD5, hexadecimal
    double size = 0;                     // bytes to download
    double uncompressedSize = 0;         // bytes after unpacking
    bool isDiffUrl = false;              // the address names an update patch ("_sdk_diff")
    std::string localPath;               // install folder + the last part of url (UTF-8)
    std::string localMd5;                // MD5 of the local file; empty when none
    bool queued = false;                 // the local file matched and went to the unpack queue
    int kind = -1;                       // -1 nothing chosen, 0 full package, 1 update patch
    std::string version;                 // game version the package brings, or the patch's start

    // Back to the empty state: no package chosen.
    void Clear() { *this = GamePackage(); }
};
