#include "CGameLauncherWnd.h"

// The settings dialog and what follows it. Not built yet: it does nothing.
void CGameLauncherWnd::OnSettingBtn() {}
