/*
 * Implements the long-path rule and the file operations that follow it. WithLongPath decides which
 * forms of a path to try. It builds the "\\?\" form with ToExtendedPath and resolves "." and ".."
 * in such paths with ResolveSuperPath, because the system leaves those paths unparsed. Each
 * operation wraps one system call in a lambda that reports success, and results leave the lambda
 * through captured variables.
 */
#include "FileRoutines.h"

#include "LongPath.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

const wchar_t kSuperPrefix[] = L"\\\\?\\";
const wchar_t kDevicePrefix[] = L"\\\\.\\";
const wchar_t kSuperUncPrefix[] = L"\\\\?\\UNC\\";

// Splits at every separator and keeps empty parts: "a\\b\" gives "a", "", "b" and "".
std::vector<std::wstring> SplitComponents(const std::wstring& path, size_t from)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (size_t i = from; i < path.size(); ++i) {
        if (IsPathSeparator(path[i])) {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(path[i]);
        }
    }
    parts.push_back(part);
    return parts;
}

// A plain path would lose the trailing spaces and dots of such a component.
bool HasComponentWindowsWouldTrim(const std::wstring& path)
{
    size_t start = 0;
    if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0])) start = 2;
    for (const std::wstring& part : SplitComponents(path, start)) {
        if (part.empty() || part == L"." || part == L"..") continue;
        // "." and ".." are skipped because they end in a dot by nature: "a\b.\c" is caught,
        // "a\..\c" is not.
        if (part.back() == L' ' || part.back() == L'.') return true;
    }
    return false;
}

// "\\?\" + root + the components with "." dropped and ".." taking one off.
std::wstring ResolveSuperPath(const std::wstring& path)
{
    // rootEnd keeps the root out of resolution: "\\?\" (4), "\\?\UNC\" (8) or "\\?\C:\" (7).
    // Because only kept components are popped, ".." cannot climb above the root.
    size_t rootEnd = 4;
    if (StartsWith(path, kSuperUncPrefix)) {
        rootEnd = 8;
    } else if (path.size() >= 6 && IsDriveLetter(path[4]) && path[5] == L':') {
        rootEnd = path.size() >= 7 && IsPathSeparator(path[6]) ? 7 : 6;
    }
    std::vector<std::wstring> kept;
    const std::vector<std::wstring> parts = SplitComponents(path, rootEnd);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::wstring& part = parts[i];
        if (part == L".") continue;
        if (part == L"..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        // Empty parts from doubled separators are dropped, except the last one, which keeps a
        // trailing separator: "\\?\C:\a\\b\" becomes "\\?\C:\a\b\".
        if (part.empty() && i + 1 != parts.size()) continue;
        kept.push_back(part);
    }
    std::wstring out = path.substr(0, rootEnd);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i != 0) out += L'\\';
        out += kept[i];
    }
    return out;
}

} // namespace

bool WithLongPath(const std::wstring& path, const std::function<bool(const std::wstring&)>& op)
{
    if (StartsWith(path, kSuperPrefix)) return op(ResolveSuperPath(path));
    if (StartsWith(path, kDevicePrefix)) return op(path);
    std::wstring extended;
    // A path whose component ends in a space or a dot is tried only in its extended form, because
    // the plain form would lose those characters.
    if (HasComponentWindowsWouldTrim(path)) return ToExtendedPath(path, extended) && op(extended);
    if (op(path)) return true;
    // The plain form's error is kept, so a path with no extended form reports why the plain
    // attempt failed.
    const DWORD plainError = GetLastError();
    if (!ToExtendedPath(path, extended)) {
        SetLastError(plainError);
        return false;
    }
    return op(extended);
}

bool ToExtendedPath(const std::wstring& path, std::wstring& extended)
{
    if (path.empty()) return false;
    if (StartsWith(path, kSuperPrefix) || StartsWith(path, kDevicePrefix)) {
        extended = path;
        return true;
    }
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        // A network path "\\srv\share\x" becomes "\\?\UNC\srv\share\x". Forward slashes become
        // backslashes because the extended form accepts only backslashes.
        std::wstring network = path.substr(2);
        for (wchar_t& c : network) {
            if (c == L'/') c = L'\\';
        }
        extended = ResolveSuperPath(kSuperUncPrefix + network);
        return true;
    }
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
    if (n == 0 || n >= needed) return false;
    full.resize(n);
    if (full.size() >= 2 && IsPathSeparator(full[0]) && IsPathSeparator(full[1])) {
        extended = kSuperUncPrefix + full.substr(2);
        return true;
    }
    if (full.size() >= 2 && IsDriveLetter(full[0]) && full[1] == L':') {
        extended = kSuperPrefix + full;
        return true;
    }
    return false;
}

HANDLE OpenDiskFile(const std::wstring& path, DWORD access, DWORD shareMode, DWORD creation)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The handle is captured so that the one from the succeeding form is returned; WithLongPath's
    // own result adds nothing here.
    WithLongPath(path, [&](const std::wstring& form) {
        handle = CreateFileW(form.c_str(), access, shareMode, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    return handle;
}

bool SetFileAttributesLong(const std::wstring& path, DWORD attributes)
{
    return WithLongPath(
        path, [&](const std::wstring& form) { return SetFileAttributesW(form.c_str(), attributes) != FALSE; });
}

bool CreateFolderLong(const std::wstring& path)
{
    return WithLongPath(path,
                        [&](const std::wstring& form) { return CreateDirectoryW(form.c_str(), nullptr) != FALSE; });
}

bool RemoveFileForced(const std::wstring& path)
{
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    // The attributes are read first so a read-only file can be made writable before deletion. A
    // folder is never altered here, and a file whose attributes cannot be read goes straight to
    // deletion.
    WithLongPath(path, [&](const std::wstring& form) {
        attributes = GetFileAttributesW(form.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES;
    });
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesLong(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    }
    return WithLongPath(path, [&](const std::wstring& form) { return DeleteFileW(form.c_str()) != FALSE; });
}
