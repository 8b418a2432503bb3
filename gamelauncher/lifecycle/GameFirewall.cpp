/*
 * Asks the firewall to let the installed game's executable through, and also three companion
 * programs when a platform folder lies below the install folder. The outcomes are then packed into
 * one event. AddGameFirewallRules trims the install path and checks game_exe through
 * BuildGameExePath. It then calls Request for each program, and Request fills one GameFirewallRule
 * from what AddFirewallRule reports. Without a platform folder it returns with only the game rule,
 * or none, and no event. Any std::exception is logged and the partly filled result is returned.
 */
#include "GameFirewall.h"
#include "events/EventParams.h"

#include <json/json.h>

#include <exception>

#include "GameData.h"
#include "LauncherConstants.h"
#include "Logger.h"
#include "PathUtil.h"
#include "StringUtil.h"
#include "system/FirewallHelper.h"

namespace {

// Log writer name under which every log line of this file is written.
const char kFirewallWriter[] = "CGameLauncherWnd::AddGamesToFirewall";

// Searched in this order and the search stops at the first hit, so a 64-bit folder hides a 32-bit
// one.
const wchar_t* const kPlatformFolders[] = {L"VEXAPlatform64", L"VEXAPlatform32"};

struct CPlatformProgram {
    const wchar_t* ruleFormat;
    const wchar_t* file;
};
// Each rule name is its format filled with kGameCode, and each file is appended to the found
// folder, which is why the names begin with a backslash. Example: folder "D:\G\VEXAPlatform64"
// gives "D:\G\VEXAPlatform64\Ostrel.exe".
const CPlatformProgram kPlatformPrograms[] = {
    {L"%s_SDK_OS", L"\\Ostrel.exe"},
    {L"%s_SDK_GR", L"\\Gravelock.exe"},
    {L"%s_SDK_WR", L"\\Wrenlow.exe"},
};

// The name and path are stored before the call, so a rule whose addition fails is still reported.
// pathKey chooses the event key the path is written under.
GameFirewallRule Request(const std::wstring& name, const std::wstring& path, const char* pathKey)
{
    GameFirewallRule rule;
    rule.name = name;
    rule.path = path;
    rule.pathKey = pathKey;
    // AddFirewallRule sets existed through the pointer, and its return value becomes result.
    rule.result = AddFirewallRule(path, name, &rule.existed);
    return rule;
}

// Builds one JSON object per rule, in the order the rules were requested.
std::string EventParams(const std::vector<GameFirewallRule>& rules)
{
    std::vector<CEventParams> list;
    for (const GameFirewallRule& rule : rules) {
        CEventParams item;
        item["ruleName"] = WStringToUtf8(rule.name);
        // The key comes from the rule: "exepath" for the game, "exePath" for the platform
        // programs.
        item[rule.pathKey] = WStringToUtf8(rule.path);
        item["result"] = rule.result;
        item["filewall_has_added"] = rule.existed;
        list.push_back(item);
    }
    return EventParamsArrayJson(list);
}

} // namespace

GameFirewallResult AddGameFirewallRules(const GameFirewallRequest& request)
{
    GameFirewallResult result;
    try {
        LOG_INFO_AS(kFirewallWriter, "添加防火墙");
        // The path is trimmed so that the one backslash added below gives a single separator. An
        // empty install path skips both the game rule and the platform search.
        const std::wstring install = TrimTrailingSlash(request.installPath);

        // The service's game_exe names what the firewall lets through: only a program
        // inside the install folder may get a rule.
        std::wstring gamePath;
        // BuildGameExePath refuses a game_exe outside the install folder. Then no game rule is
        // asked, but the platform programs are still handled.
        if (!install.empty() && BuildGameExePath(install + L"\\", request.gameExe, gamePath)) {
            result.rules.push_back(Request(FormatWString(L"%s_Game", kGameCode), gamePath, "exepath"));
            // The reference is taken right after push_back and used only before the next push,
            // which could move the elements.
            const GameFirewallRule& game = result.rules.back();
            LOG_INFO_W_AS(kFirewallWriter,
                          L"添加游戏进防火墙" + game.path + L" result: " + (game.result ? L"true" : L"false"));
        } else {
            result.gameExeRefused = true;
            LOG_ERROR_AS(
                kFirewallWriter,
                "the service's game_exe is not a path inside the install folder; no firewall rule is asked for it: " +
                    request.gameExe);
        }

        if (!install.empty()) {
            for (const wchar_t* folder : kPlatformFolders) {
                result.platformFolder = FindFolderByName(folder, install);
                if (!result.platformFolder.empty()) break;
            }
        }
        // Without a platform folder no event is posted, even when the game rule was asked.
        if (result.platformFolder.empty()) return result;

        for (const CPlatformProgram& program : kPlatformPrograms) {
            result.rules.push_back(
                Request(FormatWString(program.ruleFormat, kGameCode), result.platformFolder + program.file, "exePath"));
            const GameFirewallRule& rule = result.rules.back();
            LOG_INFO_W_AS(kFirewallWriter, L"添加SDK文件进防火墙" + rule.path + L" result: " +
                                               (rule.result ? L"true" : L"false") + L" 以前加过: " +
                                               (rule.existed ? L"true" : L"false"));
        }
        // The event is set up only after every platform rule was asked.
        result.postEvent = true;
        result.event.id = L"launcher.add_filewall.api";
        result.event.page = L"launcher";
        result.event.params = EventParams(result.rules);
    } catch (const std::exception& e) {
        LOG_ERROR_AS(kFirewallWriter, std::string("adding the game's firewall rules failed: ") + e.what());
    }
    return result;
}
