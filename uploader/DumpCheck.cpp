/*
 * Checks the uploader's two outside inputs before use. One check covers a dump path, and the other
 * covers an object key. The path check is two-stage: IsPlainPathBelow compares the text only, then
 * IsRealFileInFolder resolves folders on disk and stats the file itself without following it.
 * IsCrashObjectKey splits the key after a fixed prefix and requires its file name to equal the
 * dump path's.
 */
#include "DumpCheck.h"

#include "WinPath.h"

#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace {

const char kKeyPrefix[] = "tool/orvane/pclauncher_dmp/Sandmere/32/";

std::wstring Normalised(const std::wstring& path)
{
    std::wstring out = path;
    for (auto& ch : out)
        if (ch == L'/') ch = L'\\';
    return out;
}

// The real path of a Linux path (every link resolved), or empty.
std::string RealPath(const std::string& path)
{
    // With a null buffer, realpath allocates the result, and the caller frees it.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    std::string out = real;
    free(real);
    return out;
}

// path's real folder lies inside folder's real folder, and path itself is a
// regular file, not a link.
bool IsRealFileInFolder(const std::wstring& path, const std::wstring& folder)
{
    std::string linuxPath, linuxFolder;
    if (!Win32PathToLinux(path, linuxPath) || !Win32PathToLinux(folder, linuxFolder)) return false;
    const size_t slash = linuxPath.rfind('/');
    // A path that ends in '/' has no file name to check.
    if (slash == std::string::npos || slash + 1 >= linuxPath.size()) return false;
    // Only the parent folder is resolved. The final name is checked with lstat, so a link in the
    // file's place gives a non-regular mode and is refused.
    const std::string realParent = RealPath(linuxPath.substr(0, slash + 1));
    std::string realFolder = RealPath(linuxFolder);
    if (realParent.empty() || realFolder.empty()) return false;
    struct stat st;
    if (lstat((realParent + "/" + linuxPath.substr(slash + 1)).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The trailing '/' keeps a real folder "/x/dump" from matching a sibling "/x/dumpster/".
    // realParent "/x/dump" becomes "/x/dump/" and matches, and so does a subfolder "/x/dump/sub/".
    if (realFolder.back() != '/') realFolder += '/';
    const std::string inside = realParent + "/";
    return inside.compare(0, realFolder.size(), realFolder) == 0;
}

std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        // Empty parts are kept: "a//b" gives three parts and a trailing separator gives an empty
        // last one, which fails the later checks.
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool AllOf(const std::string& text, bool (*pred)(char))
{
    for (const char ch : text)
        if (!pred(ch)) return false;
    return true;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}
bool IsVersionChar(char ch)
{
    return IsDigit(ch) || ch == '.';
}
bool IsNameChar(char ch)
{
    return IsDigit(ch) || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '.' || ch == '-' || ch == '_';
}

} // namespace

std::wstring DumpFolderOf(const std::wstring& programDir)
{
    std::wstring dir = programDir;
    // An empty folder stays empty, so the result is then the relative "LauncherLog\dump\".
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    return dir + L"LauncherLog\\dump\\";
}

bool IsPlainPathBelow(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring p = Normalised(path);
    std::wstring f = Normalised(folder);
    if (f.empty()) return false;
    if (f.back() != L'\\') f += L'\\';
    // The path must be longer than the folder, so the folder itself is never accepted.
    if (p.size() <= f.size()) return false;
    if (p.compare(0, f.size(), f) != 0) return false;

    size_t start = f.size();
    for (;;) {
        const size_t at = p.find(L'\\', start);
        const std::wstring segment = p.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start);
        // A doubled or trailing separator shows up here as an empty segment. For example,
        // "...\dump\a\..\x.dmp" fails at "..".
        if (segment.empty() || segment == L"." || segment == L".." || segment.find(L':') != std::wstring::npos)
            return false;
        if (at == std::wstring::npos) return true;
        start = at + 1;
    }
}

bool IsDumpPathInFolder(const std::wstring& path, const std::wstring& folder)
{
    // The textual check runs first, so only plain paths reach the disk checks.
    return IsPlainPathBelow(path, folder) && IsRealFileInFolder(path, folder);
}

bool IsCrashObjectKey(const std::string& key, const std::wstring& dumpPath)
{
    const std::string prefix = kKeyPrefix;
    if (key.compare(0, prefix.size(), prefix) != 0) return false;
    const std::vector<std::string> parts = Split(key.substr(prefix.size()), '/');
    if (parts.size() != 3) return false;
    const std::string& date = parts[0];
    const std::string& version = parts[1];
    const std::string& name = parts[2];
    const std::string suffix = ".dmp";
    // The date part must be exactly eight digits, and the version part may contain only digits and
    // dots. The name must be longer than ".dmp", may contain only the allowed characters, and must
    // end in ".dmp".
    if (date.size() != 8 || !AllOf(date, IsDigit) || !AllOf(version, IsVersionChar) || name.size() <= suffix.size() ||
        !AllOf(name, IsNameChar) || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;

    const std::wstring normalised = Normalised(dumpPath);
    const size_t slash = normalised.rfind(L'\\');
    const std::wstring fileName = slash == std::wstring::npos ? normalised : normalised.substr(slash + 1);
    if (fileName.size() != name.size()) return false;
    // The key's name is ASCII after the check above, so widening each byte gives the exact wide
    // character. The comparison is case-sensitive.
    for (size_t i = 0; i < name.size(); ++i)
        if (fileName[i] != static_cast<wchar_t>(static_cast<unsigned char>(name[i]))) return false;
    return true;
}
