#include "CGameLauncherWnd.h"

// The game-update prompt. Not built yet: it does nothing.
bool CGameLauncherWnd::ShowGameUpdatePopDlg()
{
    return false;
}
