#include "WinCreateProcess.h"
#include "WinError.h"
#include "WinHandle.h"
#include "WinPath.h"
#include "WinSpawn.h"
#include "WinUtf8.h"
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool EndsWithExe(const std::wstring& name)
{
    if (name.size() < 4) return false;
    std::wstring tail = name.substr(name.size() - 4);
    for (wchar_t& c : tail) c = static_cast<wchar_t>(towlower(c));
    return tail == L".exe";
}

// Whether the file starts as a program does: the ELF magic or "#!".
bool IsProgramFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return (n == 4 && std::memcmp(head,
                                  "\x7f"
                                  "ELF",
                                  4) == 0) ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The Linux program of a Windows path, or the Win32 error that says why there is none.
DWORD ProgramOf(const std::wstring& file, std::string& path)
{
    if (!Win32PathToLinux(file, path) || path.empty()) return ERROR_FILE_NOT_FOUND;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && EndsWithExe(file)) path.resize(path.size() - 4);
    if (stat(path.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
    if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
    if (access(path.c_str(), X_OK) == 0) return ERROR_SUCCESS;
    // Windows starts any program file; Linux needs its run bit, which an unpacked archive
    // of Windows files does not carry. A file that is a program (ELF, or a script with
    // "#!") gets it as it starts; anything else is no program, as Windows would say.
    if (!IsProgramFile(path)) return ERROR_BAD_EXE_FORMAT;
    const mode_t runBits = S_IXUSR | ((st.st_mode & S_IRGRP) ? S_IXGRP : 0) | ((st.st_mode & S_IROTH) ? S_IXOTH : 0);
    if (chmod(path.c_str(), st.st_mode | runBits) != 0 || access(path.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation)
{
    if (!applicationName || !*applicationName || environment || !processInformation)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string path;
    const DWORD missing = ProgramOf(applicationName, path);
    if (missing != ERROR_SUCCESS) return Fail(missing);
    std::string dir;
    if (directory && *directory && (!Win32PathToLinux(directory, dir) || dir.empty()))
        return Fail(ERROR_FILE_NOT_FOUND);

    // The command line's first piece names the program itself; the rest are its parameters.
    const std::string text = commandLine ? Win32ToUtf8(commandLine) : std::string();
    std::vector<char> pieces(text.size() + 2);
    std::vector<char*> argv(text.size() / 2 + 3, nullptr);
    const int count = Win32SplitParameters(text.c_str(), pieces.data(), pieces.size(), argv.data() + 1,
                                           static_cast<int>(argv.size()) - 2);
    if (count < 0) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<char*> args;
    args.push_back(&path[0]);
    for (int i = 2; i <= count; ++i) args.push_back(argv[static_cast<size_t>(i)]);
    args.push_back(nullptr);

    long processId = 0;
    if (!Win32SpawnDetached(path.c_str(), args.data(), dir.empty() ? nullptr : dir.c_str(), &processId))
        return Fail(ERROR_BAD_EXE_FORMAT);
    processInformation->hProcess = Win32MakeProcessHandle(processId);
    // Linux has no handle to another process's thread: the handle only has to be closable.
    processInformation->hThread = Win32MakeHandle(std::make_shared<CWin32Object>());
    processInformation->dwProcessId = static_cast<DWORD>(processId);
    processInformation->dwThreadId = static_cast<DWORD>(processId);
    return TRUE;
}
