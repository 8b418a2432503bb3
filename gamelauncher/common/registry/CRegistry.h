#pragma once
#include <Win32.h>
#include <WinRegistry.h>
#include <string>

// String values under one root of the registry (always HKEY_CURRENT_USER). Objects
// are short-lived locals; the registry itself serialises access, so any thread may
// use its own object.
class CRegistry {
public:
    CRegistry();

    // Keeps HKEY_CURRENT_USER as the root, whatever root is passed.
    void SetRootCurrentUser(HKEY root);

    // Reads a text value: REG_SZ and REG_EXPAND_SZ (unexpanded) as they are, REG_MULTI_SZ
    // as its raw text with the inner NULs, each without the final terminator, and sets
    // *type (when given); a value of another type leaves value alone and *type 0. Returns
    // the Windows error code; on failure value and *type are untouched.
    LONG ReadString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& value,
                    DWORD* type = nullptr);

    // Writes value as REG_SZ with its terminator, creating the key and its missing
    // parents. Returns the first failing call's Windows error code, else ERROR_SUCCESS.
    LONG WriteString(const std::wstring& subKey, const std::wstring& valueName, const std::wstring& value);

private:
    HKEY m_root;
};
