#include "CGameLauncherWnd.h"

// The mobile-game guide. Not built yet: it does nothing.
void CGameLauncherWnd::OnMobileTipsClick() {}
