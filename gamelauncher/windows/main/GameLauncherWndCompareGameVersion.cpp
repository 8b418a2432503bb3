#include "CGameLauncherWnd.h"

// The local comparison that follows the game data. Not built yet: it does nothing.
void CGameLauncherWnd::CompareGameVersion() {}
