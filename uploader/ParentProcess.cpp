/*
 * Finds this process's parent by walking a process snapshot until the entry with its own id
 * appears. Snapshot or first-entry failures are reported with GetLastError and give 0.
 */
#include "ParentProcess.h"

#include "Console.h"

#include "WinError.h"
#include "WinHandle.h"
#include "WinThread.h"
#include "WinToolhelp.h"

#include <string>

DWORD FindParentProcessId()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        ConsoleErr("创建进程快照失败，错误码: " + std::to_string(GetLastError()));
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    DWORD parent = 0;
    if (!Process32FirstW(snapshot, &entry)) {
        ConsoleErr("获取第一个进程失败，错误码: " + std::to_string(GetLastError()));
    } else {
        const DWORD self = GetCurrentProcessId();
        do {
            if (entry.th32ProcessID == self) {
                parent = entry.th32ParentProcessID;
                break;
            }
        } while (Process32NextW(snapshot, &entry));
    }
    // The snapshot handle is closed on every path after it is created.
    CloseHandle(snapshot);
    return parent;
}
