/*
 * Turns the repair's version file into VersionFileInfo records, each with a local path under the
 * install folder and two download addresses. SetConfig and ParseVersionFile share the three
 * configured strings under m_lock. The parser copies them once at its start, so a SetConfig during
 * a parse cannot mix old and new values. Helpers check each listed path, read each size and add
 * the sizes without wrapping.
 */
#include "CGameVerOperator.h"

#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "models/JsonRead.h"

#include <WinCrt.h>

#include <cstdint>
#include <cstdio>

CGameVerOperator* CGameVerOperator::GetInstance()
{
    // Made once, under the guard of a function-local static, and kept until the process ends.
    static const std::shared_ptr<CGameVerOperator> instance(new CGameVerOperator);
    return instance.get();
}

void CGameVerOperator::SetConfig(std::string installPath, std::string fileUrl, std::string fileUrlBackup)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_installPath = std::move(installPath);
    m_fileUrl = std::move(fileUrl);
    m_fileUrlBackup = std::move(fileUrlBackup);
}

bool IsSafeVersionFilePath(const std::string& file)
{
    if (file.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t slash = file.find('/', start);
        // substr with npos takes the rest of the string, so the part after the last '/' is checked
        // too; an empty part (from "a//b" or a trailing '/') is passed to IsSafeFileName as is.
        const std::string part = file.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsSafeFileName(part)) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

int64_t ReadVersionFileSize(const Json::Value& size, const std::string& file)
{
    if (size.isNull()) return 0;
    // A fraction, a value past the signed range or text fails isInt64 and reaches the log line, as
    // does a negative number.
    if (size.isInt64() && size.asInt64() >= 0) return size.asInt64();
    LOG_ERROR("the version file's size of " + file + " is not a byte count and is taken as absent");
    return 0;
}

int64_t AddFileSize(int64_t total, int64_t size)
{
    if (size <= 0) return total;
    // Comparing before adding keeps the sum from overflowing: with total INT64_MAX - 10 and size
    // 20 the result is INT64_MAX.
    return total > INT64_MAX - size ? INT64_MAX : total + size;
}

bool CGameVerOperator::ParseVersionFile(std::wstring path, std::vector<VersionFileInfo>& files, int64_t& totalSize,
                                        std::string& gameVersion)
{
    // Outputs are reset first so that every early false leaves files empty and the total 0.
    files.clear();
    totalSize = 0;
    std::string installPath, fileUrl, fileUrlBackup;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        installPath = m_installPath;
        fileUrl = m_fileUrl;
        fileUrlBackup = m_fileUrlBackup;
    }
    FILE* in = nullptr;
    if (_wfopen_s(&in, path.c_str(), L"r") != 0 || in == nullptr) return false;
    // The whole text, line ends kept, so that a "//" comment ends with its line.
    std::string text;
    char block[4096];
    // fread returns 0 at the end of the file and on an error alike, so ferror below tells the two
    // apart.
    for (size_t n; (n = std::fread(block, 1, sizeof(block), in)) > 0;) text.append(block, n);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) return false;
    Json::Value root;
    if (!jsonread::Parse(text, &root)) return false;
    // A conversion that throws on a member of the wrong kind ends in the catch below, which
    // returns false with the outputs emptied.
    try {
        if (!root.isObject()) return false;
        gameVersion = jsonread::Text(root, "game_version");
        const Json::Value& list = root["version_files"];
        if (!list.isArray() || list.empty()) return false;
        // Records gather in a local vector and reach files only when the whole list passed, so a
        // false in mid-list leaves files empty.
        std::vector<VersionFileInfo> read;
        int64_t total = 0;
        for (const Json::Value& item : list) {
            if (!item.isObject()) return false;
            VersionFileInfo info;
            info.file = jsonread::Text(item, "file");
            info.md5 = jsonread::Text(item, "md5");
            info.size = ReadVersionFileSize(item["size"], info.file);
            info.timestamp = static_cast<int>(item["timestamp"].isNull() ? 0 : item["timestamp"].asInt64());
            if (!IsSafeVersionFilePath(info.file)) {
                LOG_ERROR("the version file lists a file outside the install folder: " + info.file);
                return false;
            }
            std::string local = info.file;
            for (char& c : local)
                if (c == '/') c = '\\';
            // installPath ends with '\', so "data/a.pak" under "C:\Game\" becomes
            // "C:\Game\data\a.pak"; the addresses keep '/' and join with one "/".
            info.localPath = installPath + local;
            info.url = fileUrl + "/" + info.file;
            info.backupUrl = fileUrlBackup + "/" + info.file;
            total = AddFileSize(total, info.size);
            read.push_back(std::move(info));
        }
        files = std::move(read);
        totalSize = total;
        return true;
    } catch (const std::exception&) {
        files.clear();
        totalSize = 0;
        return false;
    }
}
