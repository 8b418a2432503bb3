/*
 * Makes folder chains and lists a folder tree's files. MakeFolderChain first tries the folder
 * itself. Only when that fails does it walk up to the deepest ancestor that is a folder or can be
 * made, and then it makes each level below. RootLength keeps the walk from trying to make a drive
 * or share. ListFilesRecursive walks with FindFirstFileW and appends to the caller's list.
 */
#include "FileRoutines.h"
#include "LongPath.h"

namespace {

bool IsFolder(const std::wstring& path)
{
    CFileDetails details;
    return QueryFileDetails(path, details) && (details.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path)
{
    CFileDetails details;
    return QueryFileDetails(path, details);
}

// Index just past the separator after the n-th component starting at from.
size_t SkipComponents(const std::wstring& path, size_t from, int n)
{
    // For "\\srv\share\dir" with from 2 and n 2, this returns 12, the start of "dir".
    size_t pos = from;
    for (int i = 0; i < n && pos < path.size(); ++i) {
        while (pos < path.size() && !IsPathSeparator(path[pos])) ++pos;
        if (pos < path.size()) ++pos;
    }
    return pos;
}

// Length of the part that no folder can be made of: drive, share or "\\?\" prefix.
size_t RootLength(const std::wstring& path)
{
    size_t pos = 0;
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return SkipComponents(path, 8, 2);
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        pos = 4;
    else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))
        return SkipComponents(path, 2, 2);
    if (path.size() >= pos + 2 && IsDriveLetter(path[pos]) && path[pos + 1] == L':') {
        pos += 2;
        if (pos < path.size() && IsPathSeparator(path[pos])) ++pos;
        return pos;
    }
    if (pos == 0 && !path.empty() && IsPathSeparator(path[0])) return 1;
    return pos;
}

bool IsBareDriveRoot(const std::wstring& path)
{
    size_t pos = path.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
    return path.size() == pos + 3 && IsDriveLetter(path[pos]) && path[pos + 1] == L':' &&
           IsPathSeparator(path[pos + 2]);
}

} // namespace

bool MakeFolderChain(const std::wstring& path)
{
    if (IsFolder(path)) return true;
    if (IsBareDriveRoot(path)) return false;
    std::wstring folder = path;
    if (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
    if (folder.empty()) return false;
    if (CreateFolderLong(folder)) return true;
    // A failed create of something that already exists succeeds only if that thing is a folder; a
    // file with that name fails.
    if (Exists(folder)) return IsFolder(folder);

    // Walk up to the nearest ancestor that exists or can be made, then make
    // every level below it.
    const size_t rootLength = RootLength(folder);
    std::vector<size_t> separators;
    for (size_t i = rootLength; i < folder.size(); ++i) {
        // Only separators past the root are split points, so no ancestor shorter than the root is
        // tried. For "C:\a\b\c" they sit at 4 and 6, giving the ancestors "C:\a" and "C:\a\b".
        if (IsPathSeparator(folder[i]) && i > 0) separators.push_back(i);
    }
    size_t firstMissing = 0;
    // Ancestors are tried deepest first. firstMissing ends as the number of separators up to the
    // ancestor that now exists, or 0 when none does, so the next loop makes every level after it.
    for (size_t k = separators.size(); k > 0; --k) {
        const std::wstring ancestor = folder.substr(0, separators[k - 1]);
        if (IsFolder(ancestor) || CreateFolderLong(ancestor)) {
            firstMissing = k;
            break;
        }
    }
    // Failures here are not checked; the final IsFolder alone decides the result.
    for (size_t k = firstMissing; k < separators.size(); ++k) CreateFolderLong(folder.substr(0, separators[k]));
    CreateFolderLong(folder);
    return IsFolder(folder);
}

void ListFilesRecursive(const std::wstring& folder, std::vector<std::wstring>& list)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // Because this test comes first, a folder that carries the archive attribute is listed,
        // not entered.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) {
            list.push_back(folder + name);
        } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L".." &&
                   !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A linked folder may lead back up the tree, so the walk stays out of it.
            ListFilesRecursive(folder + name + L"\\", list);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}
