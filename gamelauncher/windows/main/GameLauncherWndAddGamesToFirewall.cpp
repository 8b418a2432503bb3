#include "CGameLauncherWnd.h"

#include "GameFirewall.h"
#include "runtime/CGameCilentRuntime.h"

#include <memory>

void CGameLauncherWnd::AddGamesToFirewall()
{
    // The rule store is enumerated for every rule and the install tree may be searched
    // whole: never on the UI thread.
    auto job = std::make_unique<GameFirewallRequest>();
    job->installPath = CGameCilentRuntime::GetInstance()->m_gameSavePath;
    job->gameExe = m_gameInfo.game_exe;
    StartJobThread("game firewall", AddGamesToFirewallThread, std::move(job));
}

DWORD WINAPI CGameLauncherWnd::AddGamesToFirewallThread(LPVOID parameter)
{
    std::unique_ptr<GameFirewallRequest> job(static_cast<GameFirewallRequest*>(parameter));
    const GameFirewallResult result = AddGameFirewallRules(*job);
    if (result.postEvent) PostLauncherEvent(true, result.event);
    return 0;
}
