#include "CGameLauncherWnd.h"

// The announcement panel and the toolbar take the main window's messages. Not built yet: it does nothing.
void CGameLauncherWnd::HandOnToPanels(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {}
