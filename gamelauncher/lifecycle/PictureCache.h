#pragma once
#include <string>

// The launcher's picture caches: folders below the program folder ("img\banner\",
// "img\toolbars\", ...) holding the pictures of the launcher information under the last
// segment of their address. A picture is fetched only when it is missing, unreadable or,
// when the answer gives an MD5, different. A transfer writes a file beside the picture
// and replaces the picture only once it is complete, so a failed transfer leaves no
// partial picture behind. Blocking; any worker thread, one picture at a time per path.

// The log texts of one cache: the line before each attempt, after a good one and after
// a failed one (each followed by the address, " 下载路径" and the path).
struct PictureCacheTexts {
    const char* start;
    const char* done;
    const char* failed;
    const char* writer; // the operation the lines are written under
};
extern const PictureCacheTexts kBannerPictureTexts;  // "开始下载banner图", ...
extern const PictureCacheTexts kToolbarPictureTexts; // "开始下载toolbar图", ...

// How a picture check ended.
enum class PictureUpdate {
    Kept,       // the file there is up to date: no transfer
    Downloaded, // fetched and in place
    Failed,     // both attempts failed; the file there, if any, is as it was
    Refused,    // the address names no safe file name (or the path is empty): nothing done
};

// The picture's file name: the part of url after its last '/' (the whole url without
// one), "" when that is not a safe file name (IsSafeFileName), so that an address of the
// service never names a file outside the cache folder.
std::wstring PictureFileName(const std::string& url);

// folder (ending with '\') followed by the picture's file name; "" when the name is refused.
std::wstring PicturePath(const std::wstring& folder, const std::string& url);

// The cache folder moduleDir + subFolder (both ending with '\'), created with its parents.
std::wstring PictureFolder(const std::wstring& moduleDir, const wchar_t* subFolder);

// What is at a picture's path, measured against the answer's MD5.
enum class LocalPicture {
    Missing,    // no file there
    Unreadable, // a file that does not open or cannot be read to its end
    UpToDate,   // it opens, and the MD5 is empty or equal to the file's (letter case ignored)
    Different,  // it opens, and its MD5 is not the answer's
};

// Looks at the file at path; hashes it only when md5 is given. Changes nothing.
LocalPicture CheckLocalPicture(const std::wstring& path, const std::string& md5);

// Brings the picture at path up to date with url: an existing file is kept when it opens
// and md5 is empty or equal to its MD5 (letter case ignored); a file that is there but
// does not open is deleted; otherwise at most two transfers, one right after the other.
PictureUpdate UpdatePicture(const std::string& url, const std::wstring& path, const std::string& md5,
                            const PictureCacheTexts& texts);

// Fetches url into path through a file beside it that replaces path only when the
// transfer is complete; the beside file is deleted after a failure. The transfer's
// result (0 done, see CCurlHelper).
int DownloadReplacing(const std::string& url, const std::wstring& path);
