#include "CGameLauncherWnd.h"

// The package download. Not built yet: it does nothing.
void CGameLauncherWnd::StartDownloadGame(int isUpdate) {}
