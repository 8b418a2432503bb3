#include "CGameLauncherWnd.h"

// Starting the game. Not built yet: it does nothing.
void CGameLauncherWnd::OnStartGameBtnClick(const std::wstring& gameExe) {}
