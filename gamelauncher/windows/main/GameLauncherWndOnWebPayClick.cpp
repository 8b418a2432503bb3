#include "CGameLauncherWnd.h"

// The payment page. Not built yet: it does nothing.
void CGameLauncherWnd::OnWebPayClick() {}
