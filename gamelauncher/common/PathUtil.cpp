/*
 * Provides file-system helpers on the Win32 API, with paths as wide strings separated by '\'. The
 * program's path and folder are cached under a lock and recomputed after ForgetModulePath. Other
 * helpers check existence, create folder trees, delete files by force, and query size, free space
 * and version. There is also a recursive case-insensitive folder search, a named 256-byte shared
 * block that publishes short text, and a check that a UTF-8 string can serve as one Windows file
 * name.
 */
#include "PathUtil.h"
#include <mutex>
#include "StringUtil.h"
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// Cache behind GetModulePath and GetModuleDir; known set to false means path and dir are refilled
// on the next access.
struct CModulePathState {
    std::mutex lock;
    bool known = false;
    std::wstring path;
    std::wstring dir;
};

// Made on first use and never destroyed: threads that outlive main still ask for it.
CModulePathState& ModulePathState()
{
    static auto* state = new CModulePathState;
    std::lock_guard<std::mutex> lock(state->lock);
    if (!state->known) {
        wchar_t buf[MAX_PATH] = {0};
        GetModuleFileNameW(nullptr, buf, MAX_PATH);
        state->path = buf;
        size_t slash = state->path.find_last_of(L'\\');
        // dir keeps the trailing '\': "C:\Games\l.exe" gives "C:\Games\", and a path with no '\'
        // gets one appended.
        state->dir = slash == std::wstring::npos ? state->path + L"\\" : state->path.substr(0, slash + 1);
        state->known = true;
    }
    return *state;
}

} // namespace

const std::wstring& GetModulePath()
{
    return ModulePathState().path;
}

const std::wstring& GetModuleDir()
{
    return ModulePathState().dir;
}

void ForgetModulePath()
{
    // ModulePathState fills the cache and releases its lock before this second lock; only the flag
    // changes, and the strings stay the same objects.
    CModulePathState& state = ModulePathState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.known = false;
}

std::wstring GetDocumentsSubDir(const wchar_t* subPath)
{
    wchar_t docs[MAX_PATH] = {0};
    // If the query fails, docs stays empty and result is subPath alone.
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, docs);
    std::wstring result = std::wstring(docs) + (subPath ? subPath : L"");
    // SHCreateDirectoryExW creates every missing level, not just the last.
    if (!IsDirectoryExist(result)) SHCreateDirectoryExW(nullptr, result.c_str(), nullptr);
    return result;
}

bool IsDirectoryExist(const std::wstring& path)
{
    if (path.empty()) return false;
    std::wstring p = path;
    // "C:\a\" is tested as "C:\a".
    if (p.back() == L'\\') p.pop_back();
    DWORD attrs = GetFileAttributesW(p.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectoryTree(const std::wstring& path)
{
    if (IsDirectoryExist(path)) return true;
    std::wstring copy = path;
    std::vector<std::wstring> missing;
    // Strips trailing components into missing until an existing ancestor remains. For "C:\a\b\c"
    // with only "C:\a" present, missing becomes {c, b}; a path that runs out of '\' fails.
    for (;;) {
        if (!copy.empty() && copy.back() == L'\\') copy.pop_back();
        size_t slash = copy.find_last_of(L'\\');
        if (slash == std::wstring::npos) return false;
        missing.push_back(copy.substr(slash + 1));
        copy.erase(slash);
        if (IsDirectoryExist(copy)) break;
    }
    // Creates from the top down, so each parent exists before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        copy += L"\\" + *it;
        if (!CreateDirectoryW(copy.c_str(), nullptr)) return false;
    }
    return true;
}

bool IsFileExist(const wchar_t* path)
{
    // An existing file that cannot be opened for reading counts as absent.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool ForceDeleteFile(const std::wstring& path)
{
    // A file that does not open is treated as already gone.
    if (!IsFileExist(path.c_str())) return true;
    if (DeleteFileW(path.c_str())) return true;
    // A retry is made only for access denied on a file whose read-only flag is set; any other
    // cause is reported as failure.
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_READONLY)) return false;
    SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileW(path.c_str()) != FALSE;
}

double GetFileSizeBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    CloseHandle(h);
    if (low == INVALID_FILE_SIZE) return 0;
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301 bytes.
    return static_cast<double>(high) * 4294967296.0 + low;
}

float GetDiskFreeSpaceGB(std::wstring path, double* freeMB)
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return -1.0f;
    // Shifting by 20 truncates to whole MiB before the division: 1610612736 bytes give 1536 MiB,
    // which is 1.5 GiB.
    double mb = static_cast<double>(available.QuadPart >> 20);
    if (freeMB) *freeMB = mb;
    return static_cast<float>(mb / 1024);
}

std::wstring GetFileVersionString(std::wstring path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return L"";
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, data.data())) return L"";
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<LPVOID*>(&info), &len) || !info) return L"";
    return FormatWString(L"%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                         HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
}

namespace {

std::wstring LowerName(const std::wstring& s)
{
    std::wstring out = s;
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

} // namespace

std::wstring FindFolderByName(const std::wstring& name, const std::wstring& root)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // UTF-8 bytes rather than the wide stream: without a locale the C library
        // writes every non-ASCII character of wide text as '?'.
        const std::string line = WStringToUtf8(L"无法访问文件夹: " + root) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return L"";
    }
    const std::wstring wanted = LowerName(name);
    std::wstring found;
    do {
        std::wstring entry = data.cFileName;
        // Skips "." and ".." and plain files; a non-matching folder is searched fully before its
        // next sibling, so the first match in depth-first order wins.
        if (entry == L"." || entry == L".." || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (LowerName(entry) == wanted) {
            found = root + L"\\" + entry;
            break;
        }
        found = FindFolderByName(name, root + L"\\" + entry);
        if (!found.empty()) break;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

HANDLE CreateSharedTextMapping(std::wstring text, std::wstring name)
{
    std::string utf8 = WStringToUtf8(text);
    std::string ansi = WStringToAnsi(text);
    // The block carries the UTF-8 length in front of ANSI bytes: only texts whose
    // two forms are the same bytes can be published without lying about the length.
    if (utf8.size() > 248 || ansi != utf8) return nullptr;
    // An anonymous 256-byte mapping backed by the page file; if a mapping with this name already
    // exists, it is opened instead.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    if (!mapping) return nullptr;
    unsigned char block[256] = {0};
    uint32_t len = static_cast<uint32_t>(utf8.size());
    // The length is written twice, little-endian, at bytes 0-3 and 4-7 (5 gives 05 00 00 00 05 00
    // 00 00), followed by the text at offset 8; 248 + 8 fills the 256 bytes exactly.
    for (int i = 0; i < 4; ++i) block[i] = block[4 + i] = static_cast<unsigned char>(len >> (8 * i));
    std::memcpy(block + 8, ansi.data(), len);
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view) {
        // Copies only len + 8 bytes, with no terminator after the text.
        std::memcpy(view, block, len + 8);
        UnmapViewOfFile(view);
    }
    return mapping;
}

bool IsSafeFileName(const std::string& name)
{
    if (name.empty() || name.size() > 255) return false;
    for (unsigned char c : name) {
        // Control bytes 0x00-0x1F and DEL are refused; bytes from 0x80 up, as in UTF-8 sequences,
        // pass.
        if (c < 0x20 || c == 0x7f) return false;
        if (std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
    }
    const char last = name.back();
    // This also refuses ".", "..", and names made only of dots and blanks.
    if (last == '.' || last == ' ') return false;
    // A device name stays a device with any extension ("nul.7z") and with blanks before it.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The stem is the part before the first dot, with trailing blanks dropped and letters
    // upper-cased: "nul .txt" gives "NUL" and is refused.
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$")
        return false;
    // "COM", "COMPASS" and "COM10" pass; only COM or LPT followed by exactly one digit or
    // superscript digit is a device.
    if (stem.size() < 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return true;
    // COM and LPT take a digit, and also the superscript one, two and three (UTF-8 C2 B9,
    // C2 B2, C2 B3), which Windows reads as the same ports.
    const std::string port = stem.substr(3);
    if (port.size() == 1 && port[0] >= '0' && port[0] <= '9') return false;
    if (port == "\xC2\xB9" || port == "\xC2\xB2" || port == "\xC2\xB3") return false;
    return true;
}
