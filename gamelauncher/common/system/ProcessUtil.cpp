/*
 * Finds a running process by its program path or its bare file name. TargetOf turns the argument
 * into the device-path form that process image names use, lowered and with doubled backslashes
 * collapsed. Each enumerated process's image name is then compared with the target, both whole and
 * by its last part.
 */
#include "ProcessUtil.h"
#include "StringUtil.h"
#include <WinProcessStatus.h>
#include <cwctype>
#include <vector>

namespace {

std::wstring LowerTarget(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

std::wstring TargetOf(const std::wstring& pathOrName)
{
    if (pathOrName.size() >= 2 && pathOrName[1] == L':') {
        wchar_t device[MAX_PATH] = {0};
        const std::wstring drive = pathOrName.substr(0, 2);
        std::wstring target;
        // The drive letter is replaced by its device name so the path matches the form
        // GetProcessImageFileNameW reports. If the query fails, the rest of the path is kept
        // without a drive.
        if (QueryDosDeviceW(drive.c_str(), device, MAX_PATH) > 0) target = device;
        target += pathOrName.substr(2);
        return LowerTarget(ReplaceAll(target, L"\\\\", L"\\"));
    }
    return LowerTarget(ReplaceAll(pathOrName, L"\\\\", L"\\"));
}

} // namespace

DWORD FindProcessIdByPath(const std::wstring& pathOrName)
{
    const std::wstring target = TargetOf(pathOrName);
    std::vector<DWORD> ids(2048);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return 0;
    const size_t count = bytes / sizeof(DWORD);
    for (size_t i = 0; i < count; ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ids[i]);
        // Falls back to limited query rights, which more processes grant.
        if (!process) process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ids[i]);
        if (!process) continue;
        wchar_t image[MAX_PATH] = {0};
        const DWORD length = GetProcessImageFileNameW(process, image, MAX_PATH);
        CloseHandle(process);
        const std::wstring name = LowerTarget(std::wstring(image, length));
        const size_t slash = name.rfind(L'\\');
        if (name.empty() || slash == std::wstring::npos) continue;
        if (target == name || target == name.substr(slash + 1)) return ids[i];
    }
    return 0;
}
