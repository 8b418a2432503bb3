#include "WinToolhelp.h"

#include "WinCodePage.h"
#include "WinError.h"
#include "WinHandle.h"
#include "WinSpawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ProcessInfo {
    DWORD id;
    DWORD parentId;
    DWORD threads;
    std::wstring exeFile;
    // The creator entry of its environment ("" when none or unreadable).
    std::string creator;
};

class CProcessSnapshot : public CWin32Object {
public:
    std::vector<ProcessInfo> processes;
    size_t next = 0;
    std::mutex lock;
};

// Reads a /proc file with plain reads: a process that ends meanwhile makes
// them fail (ESRCH), which file streams would turn into an exception.
bool ReadProcFile(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(fd);
            return got == 0;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
}

bool ReadProcess(DWORD pid, ProcessInfo& info)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string stat;
    if (!ReadProcFile(dir + "/stat", stat)) return false;
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses, so
    // the fields start after the last ')'.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 18) return false;
    info.id = pid;
    info.parentId = static_cast<DWORD>(std::strtoul(fields[1].c_str(), nullptr, 10));
    info.threads = static_cast<DWORD>(std::strtoul(fields[17].c_str(), nullptr, 10));

    // Windows names the image file; ours have no ".exe", so the executable's
    // own file name is the closest match, with comm as the fallback.
    char target[4096];
    const ssize_t len = readlink((dir + "/exe").c_str(), target, sizeof(target) - 1);
    std::string name;
    if (len > 0) {
        target[len] = '\0';
        name = target;
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    } else {
        name = stat.substr(open + 1, close - open - 1);
    }
    info.exeFile = Win32FromUtf8(name);
    return true;
}

// The value of the creator entry in the environment the process started with.
std::string CreatorEntry(DWORD pid)
{
    std::string environment;
    if (!ReadProcFile("/proc/" + std::to_string(pid) + "/environ", environment)) return std::string();
    const std::string prefix = std::string(kWin32CreatorVariable) + "=";
    size_t at = 0;
    while (at < environment.size()) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(at, prefix.size(), prefix) == 0)
            return environment.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return std::string();
}

// Windows gives the id of the creating process, whether it still runs or not; Linux
// hands an orphan to another parent (and our spawns are orphans from the start). The
// creator entry names the creator, unless the process merely inherited it: then its
// Linux parent carries the same entry and is the parent.
void UseCreators(std::vector<ProcessInfo>& processes)
{
    std::map<DWORD, const ProcessInfo*> byId;
    for (const ProcessInfo& info : processes) byId[info.id] = &info;
    for (ProcessInfo& info : processes) {
        if (info.creator.empty()) continue;
        auto parent = byId.find(info.parentId);
        if (parent != byId.end() && parent->second->creator == info.creator) continue;
        char* end = nullptr;
        const unsigned long creator = std::strtoul(info.creator.c_str(), &end, 10);
        if (end != info.creator.c_str() && *end == '\0' && creator != 0 && creator != info.id)
            info.parentId = static_cast<DWORD>(creator);
    }
}

BOOL Fill(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first)
{
    auto object = Win32LookupHandleAs<CProcessSnapshot>(snapshot);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!entry || entry->dwSize != sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(object->lock);
    if (first) object->next = 0;
    if (object->next >= object->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const ProcessInfo& info = object->processes[object->next++];
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(*entry));
    entry->dwSize = size;
    entry->th32ProcessID = info.id;
    entry->th32ParentProcessID = info.parentId;
    entry->cntThreads = info.threads;
    const size_t count = info.exeFile.size() < MAX_PATH - 1 ? info.exeFile.size() : MAX_PATH - 1;
    std::memcpy(entry->szExeFile, info.exeFile.c_str(), count * sizeof(WCHAR));
    return TRUE;
}

} // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DIR* proc = opendir("/proc");
    if (!proc) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<CProcessSnapshot>();
    while (dirent* item = readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(item->d_name, &end, 10);
        if (!end || *end != '\0' || pid == 0) continue;
        ProcessInfo info;
        if (ReadProcess(static_cast<DWORD>(pid), info)) {
            info.creator = CreatorEntry(info.id);
            snapshot->processes.push_back(info);
        }
    }
    closedir(proc);
    UseCreators(snapshot->processes);
    return Win32MakeHandle(snapshot);
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return Fill(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry)
{
    return Fill(snapshot, entry, false);
}
