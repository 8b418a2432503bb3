/*
 * Maps the Windows shell folder calls onto XDG and home-folder locations and creates folders on
 * request. LinuxFolder picks the Linux path for a CSIDL, and WindowsForm converts it to Windows
 * form. SHGetFolderPathW copies the result into a MAX_PATH buffer, while SHGetKnownFolderPath
 * returns malloc'd memory that CoTaskMemFree releases.
 */
#include "WinShell.h"
#include "WinError.h"
#include "WinFile.h"
#include "WinPath.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Known-folder ids are compared byte for byte by SameGuid; their values are just the keys
// SHGetKnownFolderPath matches against.
const GUID FOLDERID_Documents = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
const GUID FOLDERID_LocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
const GUID FOLDERID_LocalAppDataLow = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
const GUID FOLDERID_RoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
const GUID FOLDERID_Profile = {0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};

namespace {

std::string Home()
{
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/root";
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool LinuxFolder(int csidl, std::string& out)
{
    // The CSIDL is masked to its low byte, so CSIDL_FLAG_CREATE (0x8000) does not stop a match.
    switch (csidl & 0xff) {
    case CSIDL_PERSONAL:
        out = EnvOr("XDG_DOCUMENTS_DIR", Home() + "/Documents");
        return true;
    case CSIDL_LOCAL_APPDATA:
        out = EnvOr("XDG_DATA_HOME", Home() + "/.local/share");
        return true;
    case CSIDL_APPDATA:
        out = EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
        return true;
    case CSIDL_PROFILE:
        out = Home();
        return true;
    default:
        return false;
    }
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::wstring WindowsForm(std::string linux)
{
    while (linux.size() > 1 && linux.back() == '/') linux.pop_back();
    return Win32PathFromLinux(linux);
}

} // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    std::string lp;
    if (!path || !LinuxFolder(folder, lp)) return E_INVALIDARG;
    // Creation happens before the length check, so a path too long to return may still have been
    // created.
    if (folder & CSIDL_FLAG_CREATE) SHCreateDirectoryExW(nullptr, WindowsForm(lp).c_str(), nullptr);
    std::wstring w = WindowsForm(lp);
    // MAX_PATH includes the terminator, so at most MAX_PATH - 1 characters fit.
    if (w.size() >= MAX_PATH) return E_FAIL;
    std::wmemcpy(path, w.c_str(), w.size() + 1);
    return S_OK;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, LPWSTR* path)
{
    if (!path) return E_INVALIDARG;
    *path = nullptr;
    std::string lp;
    if (SameGuid(id, FOLDERID_Documents))
        LinuxFolder(CSIDL_PERSONAL, lp);
    else if (SameGuid(id, FOLDERID_LocalAppData))
        LinuxFolder(CSIDL_LOCAL_APPDATA, lp);
    else if (SameGuid(id, FOLDERID_LocalAppDataLow)) {
        LinuxFolder(CSIDL_LOCAL_APPDATA, lp);
        // LocalLow is a subfolder of local application data rather than a location of its own.
        lp += "/LocalLow";
    } else if (SameGuid(id, FOLDERID_RoamingAppData))
        LinuxFolder(CSIDL_APPDATA, lp);
    else if (SameGuid(id, FOLDERID_Profile))
        LinuxFolder(CSIDL_PROFILE, lp);
    else
        return E_INVALIDARG;
    std::wstring w = WindowsForm(lp);
    if (flags & KF_FLAG_CREATE) SHCreateDirectoryExW(nullptr, w.c_str(), nullptr);
    *path = static_cast<LPWSTR>(std::malloc((w.size() + 1) * sizeof(wchar_t)));
    if (!*path) return E_OUTOFMEMORY;
    std::wmemcpy(*path, w.c_str(), w.size() + 1);
    return S_OK;
}

void CoTaskMemFree(LPVOID memory)
{
    // Frees the buffer SHGetKnownFolderPath allocated with malloc.
    std::free(memory);
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*)
{
    if (!path) return ERROR_BAD_PATHNAME;
    std::wstring w = path;
    // Only drive-letter paths such as "C:\x" or "C:/x" are accepted; relative and UNC forms return
    // ERROR_BAD_PATHNAME.
    bool absolute = w.size() >= 3 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
    if (!absolute) return ERROR_BAD_PATHNAME;
    std::string lp;
    if (!Win32PathToLinux(w, lp)) return static_cast<int>(GetLastError());
    while (lp.size() > 1 && lp.back() == '/') lp.pop_back();
    struct stat st;
    // An existing target returns before anything is created, so the result is
    // ERROR_ALREADY_EXISTS, or ERROR_FILE_EXISTS when a file has the name.
    if (stat(lp.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    for (size_t pos = 1; pos <= lp.size(); ++pos) {
        if (pos != lp.size() && lp[pos] != '/') continue;
        std::string part = lp.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            // ENOTDIR means a file sits where a parent folder should be, which maps to
            // ERROR_PATH_NOT_FOUND.
            return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : static_cast<int>(Win32ErrorFromErrno(errno));
        }
    }
    return ERROR_SUCCESS;
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer)
{
    std::wstring w = WindowsForm(EnvOr("TMPDIR", "/tmp"));
    if (w.empty() || w.back() != L'\\') w += L'\\';
    // A buffer that is missing or too small returns the length needed including the terminator. On
    // success the length without it is returned: for a 5-character path, size 5 returns 6, and
    // size 6 copies and returns 5.
    if (!buffer || size <= w.size()) return static_cast<DWORD>(w.size() + 1);
    std::wmemcpy(buffer, w.c_str(), w.size() + 1);
    return static_cast<DWORD>(w.size());
}

std::string Win32UserConfigFolder()
{
    const char* home = std::getenv("HOME");
    // Unlike Home, an unset HOME falls back to /tmp here rather than /root.
    return EnvOr("XDG_CONFIG_HOME", std::string(home && *home ? home : "/tmp") + "/.config");
}
