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

void CGameLauncherWnd::SetAutoExecuteBtn(DuiLib::CControlUI* button)
{
    // The first button chosen is the one clicked; WM_AUTO_EXECUTE forgets it after its click.
    if (m_autoExecuteBtn.load() != nullptr || !CanAutoExecuteStart() || button == nullptr) return;
    LOG_INFO_W(L"设置自动执行按钮为：" + std::wstring(button->GetName().c_str()));
    m_autoExecuteBtn = button;
}
