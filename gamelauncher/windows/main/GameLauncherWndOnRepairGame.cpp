#include "CGameLauncherWnd.h"

// The repair check. Not built yet: it does nothing.
void CGameLauncherWnd::OnRepairGame() {}
