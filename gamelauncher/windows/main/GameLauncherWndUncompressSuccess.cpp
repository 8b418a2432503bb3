#include "CGameLauncherWnd.h"

// The step after an unpacked package. Not built yet: it does nothing.
void CGameLauncherWnd::UncompressSuccess() {}
