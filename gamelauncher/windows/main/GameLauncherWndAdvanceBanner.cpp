#include "CGameLauncherWnd.h"

// The banner carousel of the announcement panel. Not built yet: it does nothing.
void CGameLauncherWnd::AdvanceBanner() {}
