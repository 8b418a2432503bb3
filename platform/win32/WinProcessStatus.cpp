/*
 * Emulates Windows process-status calls by reading /proc. EnumProcesses lists the numeric /proc
 * entries. OpenProcess and Win32MakeProcessHandle wrap a process id in a CWin32ProcessRef
 * registered as a handle, and waits poll it until the process is gone or a zombie.
 * GetProcessImageFileNameW reads the handle's /proc/<id>/exe link and reports it in device form.
 * That form uses the same "\Device\LauncherVolume" name plus letter that QueryDosDeviceW returns
 * for a drive, so callers can match the two.
 */
#include "WinProcessStatus.h"
#include "WinError.h"
#include "WinHandle.h"
#include "WinPath.h"
#include "WinSpawn.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process handle. A wait on it ends once the process has gone (or only a
// zombie is left): it need not be our child.
class CWin32ProcessRef : public CWin32Object {
public:
    explicit CWin32ProcessRef(DWORD id) : processId(id) {}
    bool IsWaitable() const override { return true; }
    bool NeedsPolling() const override { return true; }
    // Nothing is consumed, so once the process has ended every waiter succeeds.
    bool TryAcquire() override { return HasEnded(); }
    bool HasEnded() const
    {
        // A stat file that cannot be opened (for example, the process is gone) counts as ended.
        const std::string stat = "/proc/" + std::to_string(processId) + "/stat";
        FILE* f = std::fopen(stat.c_str(), "r");
        if (!f) return true;
        char text[512] = {0};
        const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
        std::fclose(f);
        // "pid (name) state ...": the name may hold blanks and brackets, the state follows the last ')'.
        const char* close = std::strrchr(text, ')');
        // Example: for "12 (a) b) S 1 ...", strrchr finds the ')' before " S", so close[2] is 'S'
        // and the process is running. State Z or X counts as ended. close[1] is tested first, so
        // close[2] is never read past the terminator.
        return n == 0 || !close || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
    }
    DWORD processId;
};

// Shared by GetProcessImageFileNameW and QueryDosDeviceW so that their device names agree.
const wchar_t kDevicePrefix[] = L"\\Device\\LauncherVolume";

// The comparison ignores case, so "GAME.EXE" counts.
bool EndsWithExe(const std::wstring& name)
{
    if (name.size() < 4) return false;
    std::wstring tail = name.substr(name.size() - 4);
    for (wchar_t& c : tail) c = static_cast<wchar_t>(towlower(c));
    return tail == L".exe";
}

// "c:\Games\x.exe" becomes "\Device\LauncherVolumeC\Games\x.exe". A path without a drive colon
// comes back unchanged.
std::wstring DeviceForm(const std::wstring& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath[1] != L':') return windowsPath;
    std::wstring out = kDevicePrefix;
    out += static_cast<wchar_t>(towupper(windowsPath[0]));
    return out + windowsPath.substr(2);
}

} // namespace

// capacity rounds down, so 10 bytes hold 2 ids. Ids beyond capacity are not stored, but the
// directory is still read to the end. Names like "self" are skipped because strtoul must consume
// the whole name and at least one character.
BOOL EnumProcesses(DWORD* ids, DWORD bytes, DWORD* bytesReturned)
{
    if (!ids || !bytesReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DIR* proc = opendir("/proc");
    if (!proc) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const DWORD capacity = bytes / sizeof(DWORD);
    DWORD count = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (!end || *end != '\0' || end == entry->d_name) continue;
        if (count < capacity) ids[count++] = static_cast<DWORD>(id);
    }
    closedir(proc);
    *bytesReturned = count * sizeof(DWORD);
    return TRUE;
}

// access and inherit are ignored, and the existence of /proc/<id> is the only check. Id 0 is
// refused before stat.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId)
{
    struct stat st;
    const std::string dir = "/proc/" + std::to_string(processId);
    if (processId == 0 || stat(dir.c_str(), &st) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Win32MakeHandle(std::make_shared<CWin32ProcessRef>(processId));
}

DWORD GetProcessImageFileNameW(HANDLE process, LPWSTR name, DWORD size)
{
    auto ref = Win32LookupHandleAs<CWin32ProcessRef>(process);
    if (!ref || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(ref->processId) + "/exe";
    // readlink writes no terminator, so the length n builds the string.
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    std::string image(target, static_cast<size_t>(n));
    // A program replaced while it runs keeps its name, as on Windows.
    const std::string deleted = " (deleted)";
    if (image.size() > deleted.size() && image.compare(image.size() - deleted.size(), deleted.size(), deleted) == 0)
        image.resize(image.size() - deleted.size());
    std::wstring path = DeviceForm(Win32PathFromLinux(image));
    if (!EndsWithExe(path)) path += L".exe";
    // size must leave room for the NUL: a 40-character path needs 41. The return value does not
    // count the NUL.
    if (path.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(path.size());
}

// Accepts only the bare "X:" form, and only for a drive that Win32PathToLinux can map. Example:
// "c:" yields "\Device\LauncherVolumeC" (23 characters) plus two NULs, needs max 25, and returns
// 25.
DWORD QueryDosDeviceW(LPCWSTR device, LPWSTR target, DWORD max)
{
    std::string root;
    if (!device || !target || std::wcslen(device) != 2 || device[1] != L':' ||
        !Win32PathToLinux(std::wstring(device) + L"\\", root)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::wstring text = kDevicePrefix;
    text += static_cast<wchar_t>(towupper(device[0]));
    if (text.size() + 2 > max) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, text.c_str(), text.size() * sizeof(wchar_t));
    target[text.size()] = L'\0';
    target[text.size() + 1] = L'\0';
    return static_cast<DWORD>(text.size() + 2);
}

// Makes the same handle as OpenProcess without checking /proc. It is for a caller that already
// holds the id, and the long is narrowed to a DWORD.
void* Win32MakeProcessHandle(long processId)
{
    return Win32MakeHandle(std::make_shared<CWin32ProcessRef>(static_cast<DWORD>(processId)));
}
