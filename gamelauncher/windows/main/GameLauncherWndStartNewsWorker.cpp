#include "CGameLauncherWnd.h"

// The launcher-information worker. Not built yet: it does nothing.
void CGameLauncherWnd::StartNewsWorker() {}
