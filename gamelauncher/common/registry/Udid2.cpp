/*
 * Returns the stored UDID2 value, or creates, stores and returns a fresh CreateGuidString
 * identifier when reading fails, including when the key or value is missing.
 */
#include "registry/Udid2.h"
#include "StringUtil.h"
#include "identity/DeviceIdentity.h"
#include "registry/CRegistry.h"

std::wstring GetOrCreateUdid2(std::wstring keyPath)
{
    CRegistry registry;
    std::wstring value;
    DWORD type = 0;
    if (registry.ReadString(keyPath, L"UDID2", value, &type) != ERROR_SUCCESS) {
        std::wstring fresh = Utf8ToWString(CreateGuidString());
        registry.WriteString(keyPath, L"UDID2", fresh);
        return fresh;
    }
    return value;
}
