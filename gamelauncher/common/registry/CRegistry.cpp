/*
 * Reads and writes text values under HKEY_CURRENT_USER, opening and closing the key on each call,
 * with byte counts taken from UTF-16 unit counts through the RegistryText helpers.
 */
#include "registry/CRegistry.h"
#include <vector>
#include "registry/RegistryText.h"

namespace {
const DWORD kFirstQueryBytes = 260;
}

CRegistry::CRegistry() : m_root(HKEY_CURRENT_USER) {}

void CRegistry::SetRootCurrentUser(HKEY)
{
    m_root = HKEY_CURRENT_USER;
}

LONG CRegistry::ReadString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& value, DWORD* type)
{
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(m_root, subKey.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD valueType = 0;
    if (type) *type = 0;
    // A buffer said to hold n bytes holds n / 2 WCHARs (registry sizes count UTF-16 bytes).
    DWORD size = kFirstQueryBytes;
    std::vector<WCHAR> buffer(size / 2, 0);
    // Example: a 200-character value needs 402 bytes, so the first query fails with
    // ERROR_MORE_DATA and sets size to 402; the retry uses 804 bytes, 402 WCHARs. A second failure
    // of any kind is returned as it is.
    rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &valueType, reinterpret_cast<LPBYTE>(buffer.data()), &size);
    if (rc == ERROR_MORE_DATA) {
        size *= 2;
        buffer.assign(size / 2, 0);
        rc = RegQueryValueExW(key, valueName.c_str(), nullptr, &valueType, reinterpret_cast<LPBYTE>(buffer.data()),
                              &size);
    }
    if (rc != ERROR_SUCCESS) {
        RegCloseKey(key);
        return rc;
    }
    if (valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ) {
        // size counts bytes including the terminator, so size / 2 - 1 units are kept; a size below
        // 2 gives an empty value.
        value = size < 2 ? std::wstring() : TextOfUtf16Units(buffer.data(), buffer.size(), size / 2 - 1);
        if (type) *type = valueType;
    }
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

LONG CRegistry::WriteString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value)
{
    HKEY key = nullptr;
    LONG rc =
        RegCreateKeyExW(m_root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The byte count covers every UTF-16 unit plus the terminator, since RegSetValueExW takes
    // bytes rather than characters.
    DWORD bytes = static_cast<DWORD>((Utf16UnitCount(value) + 1) * 2);
    rc = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(key);
    return rc;
}
