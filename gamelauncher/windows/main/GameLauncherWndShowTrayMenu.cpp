#include "CGameLauncherWnd.h"

// The tray menu. Not built yet: it does nothing.
void CGameLauncherWnd::ShowTrayMenu(POINT point) {}
