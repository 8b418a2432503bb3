/*
 * Reads and writes the launcher's start-with-system entry. IsAutoRun checks only the current
 * user's Run key. SetAutoRun quotes the module path and applies the same set or delete to the user
 * key and to the machine key's 32-bit view. Each key is handled independently and every result is
 * only logged.
 */
#include "CSettingWnd.h"

#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "registry/RegistryText.h"

#include <WinRegistry.h>

namespace {

const wchar_t kRunValue[] = L"QARTEX";
const wchar_t kUserRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Registry key names are case-insensitive, so this and kUserRunKey name the same key.
const wchar_t kUserRunKeyForWrite[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kMachineRunKey[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

bool CSettingWnd::IsAutoRun()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Null type and data buffers make this a presence test only.
    const bool present = RegQueryValueExW(key, kRunValue, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

void CSettingWnd::SetAutoRun(bool enable)
{
    const std::wstring quotedPath = L"\"" + GetModulePath() + L"\"";
    SetAutoRunKey(HKEY_CURRENT_USER, kUserRunKeyForWrite, enable, quotedPath);
    SetAutoRunKey(HKEY_LOCAL_MACHINE, kMachineRunKey, enable, quotedPath);
}

void CSettingWnd::SetAutoRunKey(HKEY root, const std::wstring& subKey, bool enable, const std::wstring& quotedPath)
{
    HKEY key = nullptr;
    // An open failure, such as lacking rights to the machine key, is logged and that key is
    // skipped.
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        LOG_INFO_W(L"打开自启注册表失败，注册表路径：" + subKey);
        return;
    }
    LONG result;
    if (enable) {
        // The byte count includes the terminating null: a quoted path of 10 UTF-16 units gives (10
        // + 1) * 2 = 22 bytes.
        result = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(quotedPath.c_str()),
                                static_cast<DWORD>((Utf16UnitCount(quotedPath) + 1) * 2));
    } else {
        // Deleting an absent value returns an error code, which is only logged.
        result = RegDeleteValueW(key, kRunValue);
    }
    RegCloseKey(key);
    LOG_INFO_W(L"自启操作注册表，是否开机启动：" + std::wstring(enable ? L"true" : L"false") + L" 返回值: " +
               std::to_wstring(result) + L" 启动器路径" + quotedPath + L" 注册表路径：" + subKey);
}
