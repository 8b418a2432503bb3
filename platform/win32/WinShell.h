#pragma once
#include "WinTypes.h"

#include <string>

#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1
#define KF_FLAG_CREATE 0x00008000u

// Known folders: the XDG locations of the user, in Windows form without a trailing '\'.
// Documents: $XDG_DOCUMENTS_DIR or ~/Documents; local application data: $XDG_DATA_HOME
// or ~/.local/share; roaming: $XDG_CONFIG_HOME or ~/.config; LocalLow: local
// application data + "/LocalLow".
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
typedef const GUID& REFKNOWNFOLDERID;
extern const GUID FOLDERID_Documents;
extern const GUID FOLDERID_LocalAppData;
extern const GUID FOLDERID_LocalAppDataLow;
extern const GUID FOLDERID_RoamingAppData;
extern const GUID FOLDERID_Profile;
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, LPWSTR* path);
void CoTaskMemFree(LPVOID memory);
// Creates a folder and all its missing parents; ERROR_SUCCESS, ERROR_ALREADY_EXISTS,
// ERROR_FILE_EXISTS (a file has the name) or ERROR_BAD_PATHNAME (not absolute).
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* sa);
// The temporary folder ($TMPDIR or /tmp) followed by '\'.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
// The Linux path of the user's configuration folder, where the layer keeps its own
// stores: $XDG_CONFIG_HOME, else $HOME/.config, else /tmp/.config.
std::string Win32UserConfigFolder();
