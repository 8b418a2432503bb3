#include "CGameLauncherWnd.h"

// The repair download. Not built yet: it does nothing.
void CGameLauncherWnd::OnDownloadRepairFiles() {}
