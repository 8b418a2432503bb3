/*
 * Implements the picture caches: the safe file name taken from an address, the cache folder, the
 * check of a file against an MD5, and the update that downloads through a beside file.
 * UpdatePicture checks the local file with CheckLocalPicture and deletes one that is there but
 * unreadable. It then makes up to kAttempts transfers through DownloadReplacing, which renames the
 * finished .part file over the picture. Every path comes from PicturePath, which refuses any name
 * that IsSafeFileName rejects.
 */
#include "PictureCache.h"

#include <Win32.h>

#include "InstallState.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "http/CCurlHelper.h"

const PictureCacheTexts kBannerPictureTexts = {"开始下载banner图", "下载banner图成功", "下载banner图失败",
                                               "CGameLauncherWnd::GetNewsConfig"};
const PictureCacheTexts kToolbarPictureTexts = {"开始下载toolbar图", "下载toolbar图成功", "下载toolbar图失败",
                                                "CGameLauncherWnd::GetNewsConfig"};

namespace {

// Transfers per update, run one right after the other with no wait.
const int kAttempts = 2;
const wchar_t kPartSuffix[] = L".part";

// A file (not a folder) is at path.
bool FileIsThere(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder with the picture's name counts as missing.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the file at path opens for reading.
bool Opens(const std::wstring& path)
{
    // Opening with shared read and write lets the check pass while other handles that share the
    // file have it open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

} // namespace

std::wstring PictureFileName(const std::string& url)
{
    const size_t slash = url.rfind('/');
    // "a/b/c.png" gives "c.png"; an address without '/' is taken whole.
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    return IsSafeFileName(name) ? Utf8ToWString(name) : std::wstring();
}

std::wstring PicturePath(const std::wstring& folder, const std::string& url)
{
    const std::wstring name = PictureFileName(url);
    // An empty folder is refused as well as an unsafe name.
    return name.empty() || folder.empty() ? std::wstring() : folder + name;
}

std::wstring PictureFolder(const std::wstring& moduleDir, const wchar_t* subFolder)
{
    std::wstring folder = moduleDir + subFolder;
    // A failure is only logged; the folder is returned anyway, and the later transfers fail
    // instead.
    if (!CreateDirectoryTree(folder)) LOG_ERROR_W(L"picture folder could not be created: " + folder);
    return folder;
}

int DownloadReplacing(const std::string& url, const std::wstring& path)
{
    // "x.png" is fetched into "x.png.part".
    const std::wstring part = path + kPartSuffix;
    int result = CCurlHelper().DownloadFile(url, part);
    // The rename happens only after a complete transfer; a failed rename becomes -1, so the caller
    // counts the attempt as failed.
    if (result == 0 && !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        LOG_ERROR_W(FormatWString(L"%s could not replace %s (%lu)", part.c_str(), path.c_str(),
                                  static_cast<unsigned long>(GetLastError())));
        result = -1;
    }
    // A failed transfer leaves whatever arrived in the beside file, never a partial picture
    // that a later run would keep.
    if (result != 0) DeleteFileW(part.c_str());
    return result;
}

LocalPicture CheckLocalPicture(const std::wstring& path, const std::string& md5)
{
    if (!FileIsThere(path)) return LocalPicture::Missing;
    // Without an MD5, opening is enough and nothing is hashed.
    if (md5.empty()) return Opens(path) ? LocalPicture::UpToDate : LocalPicture::Unreadable;
    std::string local;
    // With no stop flag, the hash runs to the end.
    if (HashFileMd5(path, nullptr, local) != FileHashOutcome::Hashed) return LocalPicture::Unreadable;
    std::string expected = md5;
    ToLowerInPlace(expected);
    // The expected MD5 is lower-cased first, so "AB12" from the answer matches a digest "ab12".
    return local == expected ? LocalPicture::UpToDate : LocalPicture::Different;
}

PictureUpdate UpdatePicture(const std::string& url, const std::wstring& path, const std::string& md5,
                            const PictureCacheTexts& texts)
{
    // Refused before the disk is touched.
    if (path.empty()) return PictureUpdate::Refused;
    switch (CheckLocalPicture(path, md5)) {
    case LocalPicture::UpToDate:
        return PictureUpdate::Kept;
    case LocalPicture::Unreadable:
        LOG_INFO_W_AS(texts.writer, L"本地文件打开失败：" + path);
        // A failed delete is only logged; the transfer still runs and its rename replaces the
        // file.
        if (!DeleteFileW(path.c_str()))
            LOG_ERROR_W_AS(texts.writer, FormatWString(L"%s could not be deleted (%lu)", path.c_str(),
                                                       static_cast<unsigned long>(GetLastError())));
        break;
    case LocalPicture::Missing:
    // A different file stays in place until a transfer replaces it, and a failed transfer leaves
    // it as it was.
    case LocalPicture::Different:
        break;
    }
    const std::wstring where = Utf8ToWString(url) + L" 下载路径" + path;
    // The first successful transfer returns; after two failures the result is Failed.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        LOG_INFO_W_AS(texts.writer, Utf8ToWString(texts.start) + where);
        const int result = DownloadReplacing(url, path);
        if (result == 0) {
            LOG_INFO_W_AS(texts.writer, Utf8ToWString(texts.done) + where);
            return PictureUpdate::Downloaded;
        }
        LOG_INFO_W_AS(texts.writer, Utf8ToWString(texts.failed) + where + FormatWString(L" (%d)", result));
    }
    return PictureUpdate::Failed;
}
