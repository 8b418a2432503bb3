/*
 * Emulates the Windows module-name calls for a program whose only module is itself. The program's
 * path is built on first use from the /proc/self/exe link, converted with Win32PathFromLinux, and
 * cached in a mutex-guarded string. Win32SetModulePath can replace that string, and a path set
 * before the first query means the link is never read. GetModuleFileNameW/A and GetModuleBaseNameA
 * copy the cached path into caller buffers, and GetModuleHandleW hands out the single module
 * handle.
 */
#include "WinModule.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinPath.h"
#include <climits>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <unistd.h>

namespace {

// Guards g_modulePath. An empty path means "not yet known".
std::mutex g_moduleMutex;
std::wstring g_modulePath;

// Returns a copy, so callers work with the path outside the lock. If readlink fails, the path
// stays empty and the next call tries again.
std::wstring ModulePath()
{
    std::lock_guard<std::mutex> lock(g_moduleMutex);
    if (g_modulePath.empty()) {
        char buf[PATH_MAX];
        // readlink does not write a terminator, so the string is built from the returned length n.
        // One byte of buf is left unused.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
        if (n > 0) g_modulePath = Win32PathFromLinux(std::string(buf, static_cast<size_t>(n)));
    }
    return g_modulePath;
}

} // namespace

void Win32SetModulePath(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(g_moduleMutex);
    g_modulePath = path;
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size)
{
    std::wstring path = ModulePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path as long as the buffer leaves no room for the NUL, so it is truncated too.
    if (path.size() >= size) {
        // Windows truncates, terminates and reports the buffer's size.
        std::wmemcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// Converts to the ANSI code page in two passes: the first measures the byte count n, the second
// fills it. An empty path or a failed conversion (n <= 0) is reported as ERROR_FILE_NOT_FOUND.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    std::wstring path = ModulePath();
    int n = path.empty() ? 0
                         : WideCharToMultiByte(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0,
                                               nullptr, nullptr);
    if (n <= 0 || !buffer || size == 0) {
        SetLastError(n <= 0 ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // n does not count a terminator; bytes.c_str() supplies the NUL copied at the end.
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), &bytes[0], n, nullptr, nullptr);
    if (bytes.size() >= size) {
        std::memcpy(buffer, bytes.data(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return static_cast<DWORD>(bytes.size());
}

// The base name is the part after the last backslash, or the whole path when there is none. Here a
// small buffer is not an error: the name is cut to size - 1 bytes and the count written is
// returned. Example: base "app" with size 2 writes "a" and returns 1.
DWORD GetModuleBaseNameA(HANDLE, HMODULE, LPSTR buffer, DWORD size)
{
    std::wstring path = ModulePath();
    size_t slash = path.find_last_of(L'\\');
    std::wstring base = slash == std::wstring::npos ? path : path.substr(slash + 1);
    std::string bytes;
    if (!base.empty()) {
        int n =
            WideCharToMultiByte(CP_ACP, 0, base.c_str(), static_cast<int>(base.size()), nullptr, 0, nullptr, nullptr);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0)
            WideCharToMultiByte(CP_ACP, 0, base.c_str(), static_cast<int>(base.size()), &bytes[0], n, nullptr, nullptr);
    }
    if (bytes.empty() || !buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t copy = bytes.size() < size ? bytes.size() : size - 1;
    std::memcpy(buffer, bytes.data(), copy);
    buffer[copy] = 0;
    return static_cast<DWORD>(copy);
}

// Only a null name asks for the program, and any name fails. The handle is the address of a
// function-local static, so it is the same for the whole process, and GetProcAddress compares
// against it.
HMODULE GetModuleHandleW(LPCWSTR name)
{
    // Only the program itself is a module here.
    static char self;
    if (name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return &self;
}
