#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VersionFileInfo.h"

namespace Json {
class Value;
}

// Reads the repair's version file "version_files.json": the game files the services list
// for the installed game, each with its MD5, size and download addresses. One object for
// the process, which keeps the install folder and the file addresses it was last given.
class CGameVerOperator {
public:
    // The process-wide object, made on first use. Any thread.
    static CGameVerOperator* GetInstance();

    // The install folder (UTF-8, ending with '\') and the base addresses of the game files.
    void SetConfig(std::string installPath, std::string fileUrl, std::string fileUrlBackup);

    // Reads the version file at path into files (in file order) and totalSize (the sum of
    // their sizes), with the build's game version. False, files empty and total 0, when the
    // file does not open, is not JSON (comments are allowed), lists no files, has a member
    // of the wrong kind, or names a file that is not inside the install folder (an absolute
    // path, a drive, "..", or a part that is no plain file name).
    bool ParseVersionFile(std::wstring path, std::vector<VersionFileInfo>& files, int64_t& totalSize,
                          std::string& gameVersion);

private:
    std::mutex m_lock;
    std::string m_installPath;
    std::string m_fileUrl;
    std::string m_fileUrlBackup;
};

// Whether a version file's "file" names a file inside the install folder: relative, with
// '/' between parts that are each a plain file name (IsSafeFileName).
bool IsSafeVersionFilePath(const std::string& file);

// A "size" of the version file as bytes: a whole number from 0 to the largest signed
// 64-bit value. Anything else (negative, a fraction, beyond that range, text) is no
// size: 0, with a log line naming the file; a missing size is 0 without one.
int64_t ReadVersionFileSize(const Json::Value& size, const std::string& file);

// total + size for sizes of 0 and more, stopping at the largest signed 64-bit value
// instead of wrapping.
int64_t AddFileSize(int64_t total, int64_t size);
