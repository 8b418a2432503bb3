/*
 * Finds and hashes the local copy of a package on a worker thread. PackageFileName takes the text
 * after the URL's last '/' and keeps it only when IsSafeFileName accepts it. PackageLocalPath
 * joins that name to the install folder with one backslash. HashFileMd5 opens the file for shared
 * reading and hands the handle to HashOpenFileMd5, which feeds 64 KiB blocks to an MD5 digest and
 * checks the stop flag before each block. HashLocalPackage ties these together for the request's
 * URL. Unless stopped, it ends with a WM_LOCAL_MD5_READY step carrying the generation.
 */
#include "InstallState.h"

#include <Win32.h>

#include <exception>
#include <vector>

#include "CMD5.h"
#include "LifecycleMessages.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"

std::string PackageFileName(const std::string& url)
{
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    return IsSafeFileName(name) ? name : std::string();
}

bool PackageLocalPath(const std::wstring& installPath, const std::string& url, std::wstring& path)
{
    // The path is cleared first, so a false return leaves it empty.
    path.clear();
    const std::string name = PackageFileName(url);
    if (installPath.empty() || name.empty()) return false;
    path = installPath;
    // installPath is known to be non-empty here, so back() is valid. The separator is added only
    // when it is missing.
    if (path.back() != L'\\') path += L'\\';
    path += Utf8ToWString(name);
    return true;
}

FileHashOutcome HashFileMd5(const std::wstring& path, const std::atomic<bool>* stop, std::string& md5)
{
    md5.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Any failure to open, not only a missing file, is reported as Missing.
    if (file == INVALID_HANDLE_VALUE) return FileHashOutcome::Missing;
    const FileHashOutcome outcome = HashOpenFileMd5(file, stop, md5);
    CloseHandle(file);
    return outcome;
}

FileHashOutcome HashOpenFileMd5(HANDLE file, const std::atomic<bool>* stop, std::string& md5)
{
    md5.clear();
    // Each hashing worker has a digest of its own; only the stop flag is shared.
    CMD5 digest;
    std::vector<char> block(64 * 1024);
    FileHashOutcome outcome = FileHashOutcome::Hashed;
    for (;;) {
        if (stop && stop->load()) {
            outcome = FileHashOutcome::Stopped;
            break;
        }
        DWORD read = 0;
        if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
            outcome = FileHashOutcome::Unreadable;
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (read == 0) break;
        digest.Update(block.data(), read);
    }
    // A stop set during the last block still counts as Stopped, so a stopped run never yields a
    // digest.
    if (outcome == FileHashOutcome::Hashed && stop && stop->load()) outcome = FileHashOutcome::Stopped;
    if (outcome == FileHashOutcome::Hashed) {
        md5 = digest.HexDigest();
        // Hashed therefore always comes with a non-empty md5.
        if (md5.empty()) outcome = FileHashOutcome::Unreadable;
    }
    return outcome;
}

LocalHashResult HashLocalPackage(const LocalHashRequest& request)
{
    LocalHashResult result;
    result.generation = request.generation;
    try {
        LOG_INFO_W(L"开启比较本地版本信息线程");
        std::wstring path;
        const std::string name = PackageFileName(request.url);
        // A URL is given but it names no safe file: path stays empty, so nothing is hashed and
        // localMd5 stays empty.
        if (!request.url.empty() && name.empty()) {
            result.unsafeName = true;
            LOG_ERROR("the package address names no safe file name, no local copy is looked at: " + request.url);
        } else if (!request.url.empty() && !PackageLocalPath(request.installPath, request.url, path)) {
            // Before the first download no install folder is chosen: there is no local copy.
            LOG_INFO("本地不存在文件：" + name);
        }
        // path is empty for an empty URL, an unsafe name or a missing install folder; in those
        // cases no local copy is reported.
        if (!path.empty()) {
            result.localPath = WStringToUtf8(path);
            result.hash = HashFileMd5(path, request.stop, result.localMd5);
            switch (result.hash) {
            // A stopped hash returns without the ready step.
            case FileHashOutcome::Stopped:
                result.stopped = true;
                return result;
            case FileHashOutcome::Missing:
                LOG_INFO("本地不存在文件：" + name);
                break;
            case FileHashOutcome::Unreadable:
                LOG_INFO("本地存在文件：" + name);
                LOG_INFO("本地文件打开失败：" + name);
                break;
            case FileHashOutcome::Hashed:
                LOG_INFO("本地存在文件：" + name);
                LOG_INFO("本地文件：" + name + "  本地文件md5: " + result.localMd5);
                break;
            }
        }
    } catch (const std::exception& e) {
        // An unreadable copy counts as none: the package is fetched again.
        result.localMd5.clear();
        LOG_ERROR(std::string("hashing the local package failed: ") + e.what());
    }
    LOG_INFO("本地文件MD5获取完成");
    // The generation goes as wParam, so the receiver can tie the message to this request.
    result.steps.push_back(LifecycleStep::Post(WM_LOCAL_MD5_READY, static_cast<WPARAM>(request.generation)));
    return result;
}
