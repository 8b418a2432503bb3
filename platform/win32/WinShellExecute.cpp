/*
 * Emulates ShellExecuteW and ShellExecuteExW with the "open" verb. Execute sends http(s) addresses
 * to OpenAddress, an explorer call with a folder to OpenFolder, and anything else to RunProgram.
 * Each path uses a hook if one is installed, or else spawns xdg-open or the program detached. The
 * three hooks share g_hookLock; each call copies its hook under the lock and runs it after
 * releasing the lock. Results follow the ShellExecute convention, where values above 32 mean
 * success, so 42 stands for success.
 */
#include "WinShellExecute.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinPath.h"
#include "WinSpawn.h"
#include "WinUtf8.h"
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_hookLock;
std::function<bool(const std::wstring&)> g_browserHook;
std::function<bool(const std::string&)> g_folderHook;
std::function<int(const Win32ProgramStart&)> g_programRecorder;

// The prefix must fit entirely within text, and letters are compared after towlower on both sides.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || towlower(text[i]) != towlower(prefix[i])) return false;
    }
    return true;
}

// "scheme:" with a scheme longer than one letter; "C:" is a drive.
bool HasScheme(const std::wstring& text)
{
    const size_t colon = text.find(L':');
    // Needing at least two characters before the colon keeps "C:\..." from being read as a scheme.
    if (colon == std::wstring::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const wchar_t c = text[i];
        if (!iswalnum(c) && c != L'+' && c != L'-' && c != L'.') return false;
    }
    return true;
}

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // Empty PATH entries (from "::" or an edge colon) are skipped rather than searched as the
        // current folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

int OpenAddress(const std::wstring& url)
{
    std::function<bool(const std::wstring&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_browserHook;
    }
    // The hook is a local copy made under the lock, so calling it without the lock lets it replace
    // hooks without deadlocking.
    if (hook) return hook(url) ? 42 : SE_ERR_NOASSOC;
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    std::string address = Win32ToUtf8(url);
    char* argv[] = {&opener[0], &address[0], nullptr};
    return Win32SpawnDetached(opener.c_str(), argv, nullptr, nullptr) ? 42 : SE_ERR_NOASSOC;
}

// Windows' file manager given one folder: the user's file manager shows that folder.
bool IsFileManager(const std::wstring& file)
{
    // Matches only the exact names "explorer" or "explorer.exe", in any case; a path to explorer
    // goes to RunProgram.
    return file.size() == 8 ? StartsWithNoCase(file, L"explorer")
                            : file.size() == 12 && StartsWithNoCase(file, L"explorer.exe");
}

// The folder of the file manager's parameter text as the file manager reads it: the
// whole text, blanks and all, in double quotes or not; switches ("/select,...") and
// lists have no meaning here.
bool FolderParameter(const wchar_t* parameters, std::wstring& folder)
{
    folder = parameters ? parameters : L"";
    while (!folder.empty() && iswspace(folder.back())) folder.pop_back();
    size_t start = 0;
    while (start < folder.size() && iswspace(folder[start])) ++start;
    folder.erase(0, start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = folder.substr(1, folder.size() - 2);
    // Texts the file manager would read as a switch or a list are rejected: a leading '/', a
    // comma, or an inner quote.
    return !folder.empty() && folder.find(L'"') == std::wstring::npos && folder[0] != L'/' &&
           folder.find(L',') == std::wstring::npos;
}

int OpenFolder(const wchar_t* parameters)
{
    std::wstring parameter;
    if (!FolderParameter(parameters, parameter)) return SE_ERR_NOASSOC;
    std::string folder;
    // Only a converted path that is absolute on Linux is opened; otherwise the result is
    // file-not-found.
    if (!Win32PathToLinux(parameter, folder) || folder.empty() || folder[0] != '/') return SE_ERR_FNF;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return SE_ERR_FNF;
    if (!S_ISDIR(st.st_mode)) return SE_ERR_NOASSOC;
    std::function<bool(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_folderHook;
    }
    if (hook) return hook(folder) ? 42 : SE_ERR_NOASSOC;
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    char* openerArgv[] = {&opener[0], &folder[0], nullptr};
    return Win32SpawnDetached(opener.c_str(), openerArgv, nullptr, nullptr) ? 42 : SE_ERR_NOASSOC;
}

int RunProgram(const Win32ProgramStart& start, const wchar_t* parameters, const wchar_t* directory, long* processId)
{
    const std::wstring& file = start.file;
    std::string path;
    if (!Win32PathToLinux(file, path)) return SE_ERR_FNF;
    struct stat st;
    const bool exeSuffix = file.size() > 4 && StartsWithNoCase(file.substr(file.size() - 4), L".exe");
    // When the path does not exist and the name ends in ".exe" (any case), the Linux path's last
    // four characters are dropped and it is tried again.
    if (stat(path.c_str(), &st) != 0 && exeSuffix) path.resize(path.size() - 4);
    if (stat(path.c_str(), &st) != 0) return SE_ERR_FNF;
    if (!S_ISREG(st.st_mode)) return SE_ERR_NOASSOC;
    if (access(path.c_str(), X_OK) != 0) return SE_ERR_NOASSOC;
    std::function<int(const Win32ProgramStart&)> recorder;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        recorder = g_programRecorder;
    }
    // The recorder runs after the file checks but before any spawn, and its result is returned
    // unchanged.
    if (recorder) return recorder(start);
    std::string dir;
    if (directory && *directory && !Win32PathToLinux(directory, dir)) return SE_ERR_FNF;
    const std::string text = parameters ? Win32ToUtf8(parameters) : std::string();
    std::vector<char> pieces(text.size() + 2);
    // argv holds the program at index 0, then the split parameters, then a terminating null. That
    // is why two slots are taken off the count passed to the splitter.
    std::vector<char*> argv(text.size() / 2 + 3);
    argv[0] = &path[0];
    const int count = Win32SplitParameters(text.c_str(), pieces.data(), pieces.size(), argv.data() + 1,
                                           static_cast<int>(argv.size()) - 2);
    if (count < 0) return SE_ERR_NOASSOC;
    argv[static_cast<size_t>(count) + 1] = nullptr;
    return Win32SpawnDetached(path.c_str(), argv.data(), dir.empty() ? nullptr : dir.c_str(), processId)
               ? 42
               : SE_ERR_ACCESSDENIED;
}

int Execute(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, const wchar_t* directory,
            int show, long* processId)
{
    if (!file || !*file) return SE_ERR_FNF;
    // Only a null, empty or "open" verb is handled; any other verb gives SE_ERR_NOASSOC.
    if (verb && *verb && std::wstring(verb) != L"open") return SE_ERR_NOASSOC;
    const std::wstring target = file;
    if (StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://")) return OpenAddress(target);
    // Schemes other than http and https have no handler here.
    if (HasScheme(target)) return SE_ERR_NOASSOC;
    if (IsFileManager(target)) return OpenFolder(parameters);
    const Win32ProgramStart start{
        owner, verb ? verb : L"", target, parameters ? parameters : L"", directory ? directory : L"", show};
    return RunProgram(start, parameters, directory, processId);
}

} // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    const int result = Execute(owner, verb, file, parameters, directory, show, nullptr);
    // The integer result is returned in a handle, as ShellExecuteW does.
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    // cbSize has to match this struct exactly.
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long processId = 0;
    const int result =
        Execute(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow, &processId);
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
    info->hProcess = nullptr;
    // Results of 32 or less are failures, and they are mapped to a last-error code as well.
    if (result <= 32) {
        SetLastError(result == SE_ERR_FNF            ? ERROR_FILE_NOT_FOUND
                     : result == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
                                                     : 1155u);
        return FALSE;
    }
    // A process handle is made only when the caller asked for one and a spawn reported a process
    // id. Opened addresses, folders and recorded starts leave hProcess null.
    if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) && processId > 0) info->hProcess = Win32MakeProcessHandle(processId);
    return TRUE;
}

void Win32SetBrowserHook(std::function<bool(const std::wstring&)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_browserHook = std::move(hook);
}

void Win32SetFolderHook(std::function<bool(const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_folderHook = std::move(hook);
}

void Win32SetProgramRecorder(std::function<int(const Win32ProgramStart&)> recorder)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_programRecorder = std::move(recorder);
}
