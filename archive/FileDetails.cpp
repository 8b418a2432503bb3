/*
 * Answers QueryFileDetails for plain files, folders, drive and share roots, and alternate data
 * streams. QueryFileDetails resets the result and lets WithLongPath try each permitted form of the
 * path. For each form, QueryOneForm picks the lookup: a stream path goes to StreamDetails, a root
 * goes to RootDetails, and anything else goes to GetFileAttributesExW. The reported name comes
 * from the path as given, not from the form that succeeded.
 */
#include <cwctype>
#include "FileRoutines.h"
#include "LongPath.h"
#include "StreamFunctions.h"

namespace {

std::wstring LastComponent(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// Position of the colon that starts a stream name ("file:stream"), or npos.
size_t StreamColon(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"\\/");
    // Only the last component is searched, and a leading "C:" is skipped when there is no
    // separator. "C:file:s" finds the colon at 6, and "C:\dir\file" finds none.
    size_t from = sep == std::wstring::npos ? 0 : sep + 1;
    if (sep == std::wstring::npos && path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') from = 2;
    return path.find(L':', from);
}

// A drive root ("C:\", "\\?\C:\") or a share root ("\\server\share\").
bool IsRoot(const std::wstring& path)
{
    std::wstring p = path;
    // A "\\?\C:\" prefix is dropped so the path is tested like "C:\"; a "\\?\UNC\" path keeps its
    // prefix and is handled below.
    if (p.compare(0, 4, L"\\\\?\\") == 0 && p.compare(0, 8, L"\\\\?\\UNC\\") != 0) p = p.substr(4);
    if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == L':')
        return p.size() == 2 || (p.size() == 3 && IsPathSeparator(p[2]));
    size_t pos;
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        pos = 8;
    else if (p.size() >= 2 && IsPathSeparator(p[0]) && IsPathSeparator(p[1]))
        pos = 2;
    else
        return false;
    // Counts the non-empty components after the leading separators: "\\server\share\" has 2 and is
    // a root, while "\\server\share\dir" has 3 and is not.
    int components = 0;
    bool inName = false;
    for (; pos < p.size(); ++pos) {
        if (IsPathSeparator(p[pos])) {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++components;
        }
    }
    return components == 2;
}

bool SameStreamName(std::wstring a, std::wstring b)
{
    for (wchar_t& c : a) c = static_cast<wchar_t>(std::towlower(c));
    for (wchar_t& c : b) c = static_cast<wchar_t>(std::towlower(c));
    return a == b;
}

bool DetailsFromAttributes(const std::wstring& path, CFileDetails& details)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    details.attributes = data.dwFileAttributes;
    details.creationTime = data.ftCreationTime;
    details.accessTime = data.ftLastAccessTime;
    details.modificationTime = data.ftLastWriteTime;
    details.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool RootDetails(const std::wstring& root, CFileDetails& details)
{
    std::wstring pattern = root;
    if (!IsPathSeparator(pattern.back())) pattern += L'\\';
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((pattern + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    details.attributes = FILE_ATTRIBUTE_DIRECTORY;
    // The entry's times and attributes are used only when the search returns a "." entry;
    // otherwise the root is reported as a bare directory with zero times.
    if (std::wstring(data.cFileName) == L".") {
        details.attributes = data.dwFileAttributes;
        details.creationTime = data.ftCreationTime;
        details.accessTime = data.ftLastAccessTime;
        details.modificationTime = data.ftLastWriteTime;
    }
    FindClose(find);
    return true;
}

bool StreamDetails(const std::wstring& filePath, std::wstring streamName, CFileDetails& details)
{
    const CStreamFunctions& functions = StreamFunctions();
    if (functions.findFirstStream == nullptr || functions.findNextStream == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    // Names from the system carry a type, as in ":s:$DATA", so ":s" is given the default data type
    // before comparing. A name that already has a second colon is left as is.
    if (streamName.find(L':', 1) == std::wstring::npos) streamName += L":$DATA";
    // Attributes and times come from the host file; only the size is replaced by the stream's
    // size.
    if (!DetailsFromAttributes(filePath, details)) return false;
    WIN32_FIND_STREAM_DATA data;
    HANDLE find = functions.findFirstStream(filePath.c_str(), FindStreamInfoStandard, &data, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        if (SameStreamName(data.cStreamName, streamName)) {
            details.size = static_cast<uint64_t>(data.StreamSize.QuadPart);
            found = true;
            break;
        }
    } while (functions.findNextStream(find, &data));
    FindClose(find);
    // The search ended without a match, so the last error reports a missing file rather than the
    // end of the enumeration.
    if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

bool QueryOneForm(const std::wstring& path, CFileDetails& details)
{
    const size_t colon = StreamColon(path);
    if (colon != std::wstring::npos) return StreamDetails(path.substr(0, colon), path.substr(colon), details);
    if (IsRoot(path)) return RootDetails(path, details);
    return DetailsFromAttributes(path, details);
}

} // namespace

bool QueryFileDetails(const std::wstring& path, CFileDetails& details)
{
    details = CFileDetails();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!WithLongPath(path, [&](const std::wstring& form) { return QueryOneForm(form, details); })) return false;
    details.name = LastComponent(path);
    return true;
}
