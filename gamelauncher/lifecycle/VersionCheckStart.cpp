/*
 * Gathers the parts of a check's start that need no network: the request-signing secret from the
 * program settings, the downloader key made from the system UUID and a registry value, and what
 * the window shows when a check starts. BuildCheckStartView fills the version line, the shown
 * install path and two events in the order the window posts them, and leaves the showing to the
 * window.
 */
#include <json/json.h>
#include "events/EventParams.h"

#include "CProgramSettings.h"
#include "DigestUtil.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "StringUtil.h"
#include "VersionCheck.h"
#include "identity/DeviceIdentity.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"

std::string GetRequestSignSecret()
{
    return CProgramSettings::Instance().Get("request_sign_secret", "");
}

std::wstring ReadDownloaderKey()
{
    std::wstring stored;
    std::wstring key;
    // A ReadString result of 0 is taken as the value read. With any other result the key stays
    // empty, and the empty key is both logged and returned.
    if (CRegistry().ReadString(FormatWString(L"SOFTWARE\\%s", kGameCode), L"downloader_key", stored) == 0) {
        std::string md5;
        Md5Hex(WStringToUtf8(GetSystemUuid() + stored), md5);
        key = Utf8ToWString(md5);
    }
    LOG_INFO_W(L"DownloaderKey:" + key);
    return key;
}

CheckStartView BuildCheckStartView(const std::wstring& installPath, const std::wstring& installedVersion,
                                   const std::wstring& moduleDir)
{
    CResourceRegistry* texts = CResourceRegistry::GetInstance();
    CheckStartView view;
    std::wstring none = texts->GetText(L"NO_VERSION");
    // When nothing is installed, both placeholders get the NO_VERSION text. The second placeholder
    // always gets it, since no newer version is known at this point.
    view.versionLine = FillLanguageText(texts->GetText(L"LUANCHER_UPDATE_VERSION"),
                                        {installedVersion.empty() ? none : installedVersion, none});
    LOG_INFO_W(view.versionLine);
    CEventParams version;
    version["version"] = WStringToUtf8(view.versionLine);
    view.events.push_back(MainEvent(L"launcher_mainInterface.start_launcher.init_game_config", version));

    CEventParams path;
    view.installPathChosen = !installPath.empty();
    if (view.installPathChosen) {
        view.shownPath = installPath;
        LOG_INFO_W(L"游戏保存路径已经确认：" + installPath);
        path["path"] = WStringToUtf8(installPath);
        view.events.push_back(MainEvent(L"launcher_mainInterface.start_launcher.user_game_path", path));
    } else {
        view.shownPath = FormatWString(L"%s%s Game\\", moduleDir.c_str(), kGameCode);
        LOG_INFO_W(L"游戏保存路径没确定，展示：" + view.shownPath);
        path["path"] = WStringToUtf8(view.shownPath);
        view.events.push_back(MainEvent(L"launcher_mainInterface.start_launcher.auto_game_path", path));
    }
    return view;
}
