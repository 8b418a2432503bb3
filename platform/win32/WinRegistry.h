#pragma once
#include <string>
#include "WinTypes.h"

// The registry as a per-user store: one file per hive (HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE) in the folder Win32RegistryFolder names. Every change is
// read, made and written back under a lock that all processes of the user share,
// and the file is replaced atomically, so concurrent writers lose nothing and a
// reader always sees a whole hive. Key and value names compare case-insensitively.
//
// Data of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ is WCHAR text, and every size of
// such data is counted in UTF-16 bytes as on Windows: a buffer said to hold n bytes
// holds n / 2 WCHARs, and a character outside the BMP counts as two UTF-16 units.
// Other types are plain bytes.

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef BYTE* LPBYTE;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#ifndef ERROR_BADDB
#define ERROR_BADDB 1009u
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018u
#endif

// Opens an existing key below key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens the key below key, creating it and its missing parents first.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
// Reads a value (name NULL or "" is the key's default value). With data NULL only
// the type and size are told; a buffer too small gives ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Writes a value of size bytes (UTF-16 bytes for the text types), replacing any of that name.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Removes a value; ERROR_FILE_NOT_FOUND when there is none.
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Closes a key opened by the calls above; closing a predefined key does nothing.
LONG RegCloseKey(HKEY key);

// The folder that holds the hive files: $LAUNCHER_REGISTRY_DIR when set, else
// "win32-registry" in the user's config folder ($XDG_CONFIG_HOME or ~/.config).
std::string Win32RegistryFolder();
// Makes a hive refuse every change with ERROR_ACCESS_DENIED, as a hive the user
// may not write does (HKEY_LOCAL_MACHINE without elevation); for tests and set-up.
void Win32SetRegistryHiveReadOnly(HKEY hive, bool readOnly);
