/*
 * Emulates the Windows find-file calls over a Linux directory. FindFirstFileW splits the pattern
 * into a directory part and a name part, turns the directory into a Linux path, and collects every
 * match up front into a CWin32Find. A name with no wildcard gets a single stat; a wildcard name
 * gets a full readdir filtered by WildMatch and sorted with "." and ".." first. The first entry
 * goes straight back to the caller and the object is wrapped in a handle. FindNextFileW hands out
 * the rest by advancing next, and FindClose checks the handle's kind before closing it, so the
 * disk is not read again after FindFirstFileW.
 */
#include "WinCodePage.h"
#include "WinError.h"
#include "WinFile.h"
#include "WinFileObject.h"
#include "WinHandle.h"
#include "WinPath.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Holds a snapshot of the matches; next is the index FindNextFileW returns next, and starts at 1
// because FindFirstFileW has already handed out entry 0.
class CWin32Find : public CWin32Object {
public:
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

// Case-insensitive through towupper, with '?' matching any one character. Example "a*c" against
// "abbc": 'a' matches, the star records resume at "bbc", 'c' fails against 'b' twice while resume
// moves to "bc" then "c", then 'c' matches and both strings end, so the result is true.
bool WildMatch(const wchar_t* pattern, const wchar_t* name)
{
    // Iterative '*' matching with one back-track point.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
            continue;
        }
        // The *pattern test stops a finished pattern from matching; leftover name text then falls
        // back to the star or fails.
        if (*pattern && (*pattern == L'?' || std::towupper(*pattern) == std::towupper(*name))) {
            ++pattern;
            ++name;
            continue;
        }
        if (star) {
            pattern = star + 1;
            name = ++resume;
            continue;
        }
        return false;
    }
    while (*pattern == L'*') ++pattern;
    return *pattern == 0;
}

// stat follows links for the attributes, times and size, while lstat only tells whether the name
// is a link; false when neither call works or the name is too long.
bool FillEntry(const std::string& dir, const std::string& name, WIN32_FIND_DATAW& data)
{
    std::string full = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st, lst;
    bool haveLink = lstat(full.c_str(), &lst) == 0;
    if (stat(full.c_str(), &st) != 0) {
        if (!haveLink) return false;
        st = lst; // a dangling link is listed as itself
    }
    bool link = haveLink && S_ISLNK(lst.st_mode);
    std::memset(&data, 0, sizeof(data));
    data.dwFileAttributes = Win32AttributesFromStat(st, link);
    data.ftCreationTime = Win32FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    data.ftLastAccessTime = Win32FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    // Creation and last-write times both come from st_mtim.
    data.ftLastWriteTime = data.ftCreationTime;
    // Directories report size 0; e.g. a 5 GiB file (0x140000000) splits into high 1 and low
    // 0x40000000.
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::wstring w = Win32FromUtf8(name);
    // A name of MAX_PATH units or more would leave no room for the terminator, so the entry is
    // dropped.
    if (w.size() >= MAX_PATH) return false;
    std::wmemcpy(data.cFileName, w.c_str(), w.size() + 1);
    return true;
}

std::wstring Upper(const std::wstring& s)
{
    std::wstring u = s;
    for (auto& c : u) c = static_cast<wchar_t>(std::towupper(c));
    return u;
}

} // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    // An empty pattern is rejected here, before it could be split into empty parts.
    if (!pattern || !data || !*pattern) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring p = pattern;
    size_t sep = p.find_last_of(L"\\/");
    // The directory part keeps its trailing separator, e.g. "C:\dir\*.txt" gives "C:\dir\" and
    // "*.txt"; with no separator the current directory "." is searched.
    std::wstring dirPart = sep == std::wstring::npos ? L"." : p.substr(0, sep + 1);
    std::wstring namePart = sep == std::wstring::npos ? p : p.substr(sep + 1);
    if (dirPart.size() == 2 && dirPart[1] == L':') dirPart += L"\\";
    // A pattern ending in a separator names nothing, so it finds nothing.
    if (namePart.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string dir;
    if (!Win32PathToLinux(dirPart, dir)) return INVALID_HANDLE_VALUE;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // "*.*" becomes "*", so names without a dot match too.
    if (namePart == L"*.*") namePart = L"*";
    auto find = std::make_shared<CWin32Find>();
    bool wild = namePart.find_first_of(L"*?") != std::wstring::npos;
    if (!wild) {
        WIN32_FIND_DATAW entry;
        if (!FillEntry(dir, Win32ToUtf8(namePart), entry)) {
            struct stat st;
            // The error tells a missing file in an existing directory apart from a missing
            // directory.
            SetLastError(stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                            : ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        find->entries.push_back(entry);
    } else {
        DIR* d = opendir(dir.c_str());
        if (!d) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        std::vector<std::string> names;
        while (struct dirent* e = readdir(d)) names.emplace_back(e->d_name);
        closedir(d);
        std::vector<WIN32_FIND_DATAW> dots, rest;
        for (const auto& n : names) {
            std::wstring wn = Win32FromUtf8(n);
            if (!WildMatch(namePart.c_str(), wn.c_str())) continue;
            // The root of a drive has no "." and ".." entries.
            if ((n == "." || n == "..") && dirPart.size() == 3 && dirPart[1] == L':') continue;
            WIN32_FIND_DATAW entry;
            if (!FillEntry(dir, n, entry)) continue;
            (n == "." || n == ".." ? dots : rest).push_back(entry);
        }
        // Sorting by length puts "." before "..".
        std::sort(dots.begin(), dots.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
            return std::wcslen(a.cFileName) < std::wcslen(b.cFileName);
        });
        std::sort(rest.begin(), rest.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
            std::wstring ua = Upper(a.cFileName), ub = Upper(b.cFileName);
            // Case-insensitive order with exact code units breaking ties, so "A" (0x41) comes
            // before "a" (0x61).
            return ua != ub ? ua < ub : std::wcscmp(a.cFileName, b.cFileName) < 0;
        });
        find->entries = dots;
        find->entries.insert(find->entries.end(), rest.begin(), rest.end());
        if (find->entries.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    }
    *data = find->entries[0];
    find->next = 1;
    SetLastError(ERROR_SUCCESS);
    return Win32MakeHandle(find);
}

BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data)
{
    auto find = Win32LookupHandleAs<CWin32Find>(h);
    if (!find || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Once the snapshot is used up, each further call fails with ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE h)
{
    // Only find handles are accepted, so FindClose cannot close another kind of handle.
    if (!Win32LookupHandleAs<CWin32Find>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(h);
}
