#include "CGameLauncherWnd.h"

// The install decision after the local hashing. Not built yet: it does nothing.
void CGameLauncherWnd::GetFilesMd52() {}
