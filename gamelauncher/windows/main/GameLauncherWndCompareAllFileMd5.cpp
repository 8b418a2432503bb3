#include "CGameLauncherWnd.h"

// The comparison of the downloaded packages with the answer. Not built yet: it does nothing.
void CGameLauncherWnd::CompareAllFileMd5() {}
