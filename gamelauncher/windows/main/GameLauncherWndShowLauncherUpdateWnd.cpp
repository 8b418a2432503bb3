#include "CGameLauncherWnd.h"

// The launcher-update dialog. Not built yet: it does nothing.
void CGameLauncherWnd::ShowLauncherUpdateWnd() {}
