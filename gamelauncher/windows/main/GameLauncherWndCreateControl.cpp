#include "CGameLauncherWnd.h"

#include <cwchar>

using namespace DuiLib;

CControlUI* CGameLauncherWnd::CreateControl(LPCTSTR pstrClass)
{
    // The announcement panel and the toolbar fill these containers with their layouts.
    if (std::wcscmp(pstrClass, L"AnnLayout") == 0 || std::wcscmp(pstrClass, L"ToolbarLayout") == 0)
        return new CContainerUI;
    return nullptr;
}
