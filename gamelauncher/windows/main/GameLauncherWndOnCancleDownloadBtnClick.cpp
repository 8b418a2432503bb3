#include "CGameLauncherWnd.h"

// The pause of the package download. Not built yet: it does nothing.
void CGameLauncherWnd::OnCancleDownloadBtnClick() {}
