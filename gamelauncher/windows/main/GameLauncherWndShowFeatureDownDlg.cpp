#include "CGameLauncherWnd.h"

// The reservation dialog. Not built yet: no dialog runs and no button sets a result.
int CGameLauncherWnd::ShowFeatureDownDlg()
{
    return -1;
}
