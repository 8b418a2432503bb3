/*
 * Records the game's install location in the registry, under a key built from kGameCode. The
 * install path is written as GameInstallPath and the executable's path as GameEXEPath. Each failed
 * write, and an executable name that cannot be placed inside the folder, posts a
 * write_regedit.failed event with the key and the name and value.
 */
#include "CGameLauncherWnd.h"
#include "events/EventParams.h"

#include "GameData.h"
#include "LauncherConstants.h"
#include "LauncherEvents.h"
#include "Logger.h"
#include "StringUtil.h"
#include "registry/CRegistry.h"

#include <json/json.h>

namespace {

// The event carries the key and the text "name : value", both converted to UTF-8.
void PostRegistryWriteFailed(const std::wstring& key, const std::wstring& valueText)
{
    CEventParams params;
    params["path"] = WStringToUtf8(key);
    params["key_value"] = WStringToUtf8(valueText);
    PostMainEvent(true, L"launcher_mainInterface.write_regedit.failed", CompactJson(params));
}

} // namespace

void CGameLauncherWnd::WriteInstallRegistry(const std::wstring& installPath)
{
    // Both values go under the same key.
    const std::wstring key = FormatWString(L"SOFTWARE\\%s", kGameCode);
    CRegistry registry;
    if (registry.WriteString(key, L"GameInstallPath", installPath) != ERROR_SUCCESS)
        PostRegistryWriteFailed(key, L"GameInstallPath : " + installPath);
    // The executable's name comes from the service: only a relative path inside the
    // install folder is written.
    std::wstring exePath;
    // When BuildGameExePath refuses the name, nothing is written for GameEXEPath; the error is
    // logged and reported instead.
    if (!BuildGameExePath(installPath, m_gameInfo.game_exe, exePath)) {
        LOG_ERROR("the service's game_exe is not a path inside the install folder; GameEXEPath is not written: " +
                  m_gameInfo.game_exe);
        PostRegistryWriteFailed(key, L"GameEXEPath : " + Utf8ToWString(m_gameInfo.game_exe));
    } else if (registry.WriteString(key, L"GameEXEPath", exePath) != ERROR_SUCCESS) {
        PostRegistryWriteFailed(key, L"GameEXEPath : " + exePath);
    }
}
