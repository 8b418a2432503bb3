#include "CGameLauncherWnd.h"

// The step after a downloaded package. Not built yet: it does nothing.
void CGameLauncherWnd::DownloadSuccess() {}
