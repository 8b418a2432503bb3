#include "CGameLauncherWnd.h"

#include "Logger.h"
#include "events/AdAttribution.h"

bool CGameLauncherWnd::CanAutoExecuteStart()
{
    const bool cafe = IsPcInternetChannel();
    const bool started = m_gameStarted.load();
    LOG_INFO_W(std::wstring(L"主界面获取是否能自动启动 是否网吧包:") + (cafe ? L"true" : L"false") +
               L" 是否启动过了游戏:" + (started ? L"true" : L"false"));
    return cafe && !started;
}
